#include "krv_core/provisioning/launch.h"
