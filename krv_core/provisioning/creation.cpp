#include "krv_core/provisioning/creation.h"
