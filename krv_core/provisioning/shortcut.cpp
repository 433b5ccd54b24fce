#include "krv_core/provisioning/shortcut.h"
