#include "krv_core/provisioning/conversion.h"
