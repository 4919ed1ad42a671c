// The data model classes in one include: tables, fields and links, query fields,
// entities and formulas, parameters, sets, users and groups, the model itself, and the
// reference tables of the installation.
#pragma once

#include "datamodel/MxDataModel.h"
#include "datamodel/MxDomains.h"
#include "datamodel/MxEntities.h"
#include "datamodel/MxFormulas.h"
#include "datamodel/MxGlob.h"
#include "datamodel/MxParams.h"
#include "datamodel/MxQueryFields.h"
#include "datamodel/MxTables.h"
