// The services of the rest of the script engine and of the world that the
// virtual machine and the code generator call: values, variables by scope,
// the builtin tables, the error reporter and the instance tables.
#pragma once

#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Variable_Main.h"
#include "script/World_Access.h"
#include "value/SValue.h"
#include "value/SValueArray.h"
