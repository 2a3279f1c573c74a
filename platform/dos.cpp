#include "platform/dos.h"
