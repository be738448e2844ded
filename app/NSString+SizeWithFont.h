#pragma once

// The string measuring and drawing helpers live with the toolkit.
#include "ui/NSString+SizeWithFont.h"
