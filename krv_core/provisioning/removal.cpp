#include "krv_core/provisioning/removal.h"
