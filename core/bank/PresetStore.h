#pragma once

// Everything of the preset store on disk, for callers that want it all.

#include "core/PresetSnapshot.h"
#include "core/XmlGuard.h"
#include "core/bank/Favourites.h"
#include "core/bank/NumberText.h"
#include "core/bank/PresetBank.h"
#include "core/bank/PresetFile.h"
#include "core/bank/PresetNames.h"
#include "core/bank/PresetSaving.h"
#include "core/bank/SafeFileOps.h"
#include "core/bank/SearchFolding.h"
