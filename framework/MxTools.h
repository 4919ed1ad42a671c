// The small tools every module uses, one header per concern; this header gathers them so
// that older code keeps compiling. New code includes the header it needs.
#pragma once

#include "framework/F_Errors.h"          // ErrorReport
#include "framework/MxCommandLine.h"     // command line
#include "framework/MxEntryMasks.h"      // typed entry fields
#include "framework/MxFormatSettings.h"  // dates and numbers as the user writes them
#include "framework/MxPaths.h"           // installation, settings and paths
#include "framework/MxProcess.h"         // starting programs, opening documents
#include "framework/MxSafeWrite.h"       // backups
#include "framework/MxStringBuffers.h"   // string lists exchanged with plug-ins
#include "framework/MxTypes.h"           // SplitString
