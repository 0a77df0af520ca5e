/*
 * Defines the single WindowSystemData instance that the header declares extern.
 */
#include "core/system_data.h"

WindowSystemData WinData;
