// The opening of results pages from the side menu's election buttons: the
// definition of TTarveloMainForm::CreateElecWindow (declared in mainform.h).
#pragma once

#include "mainform.h"
