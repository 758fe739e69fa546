#pragma once

// The award records live with the other gamification records.
#include "data/models/gamification.h"
