#pragma once
// The Lua 5.1 C API. Only src/lua/ includes it.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
