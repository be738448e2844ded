#pragma once

// The settings row's model lives with the toolkit's settings row cell.
#include "ui/QVSettingItem.h"
