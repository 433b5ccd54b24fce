#include "krv_core/provisioning/terminal_cleaning.h"
