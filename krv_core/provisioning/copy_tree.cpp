#include "krv_core/provisioning/copy_tree.h"
