// The data model classes in one include: tables, fields and links, query fields,
// entities and formulas, parameters, sets, users and groups, the model itself, and the
// reference tables of the installation.
#pragma once

#include "MxDataModel.h"
#include "MxDomains.h"
#include "MxEntities.h"
#include "MxFormulas.h"
#include "MxGlob.h"
#include "MxParams.h"
#include "MxQueryFields.h"
#include "MxTables.h"
