// The placeholder garden that ships in the mod folder until the real garden art replaces it.
#pragma once
#include "velmhaven/LandTableWriter.h"

LandDescription SampleGarden();
