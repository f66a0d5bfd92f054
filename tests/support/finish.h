#pragma once
// Kept for tests written before the task helpers were gathered in one header.
#include "task_helpers.h"
