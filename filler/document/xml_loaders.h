// The loaders of the package's XML documents: each knows which schema applies
// to its kind of document, how to fall back when the document does not
// validate, and which model object receives the root.
#pragma once

#include "document/xml_interface.h"
