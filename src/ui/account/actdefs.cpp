// The account screens' library; its screens live in the files beside.
#include "ui/account/actdefs.h"
