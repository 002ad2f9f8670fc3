#pragma once
// The icons live in the gui library, a static library: its resources must be
// registered by name before the first icon is loaded.
void initPennacardResources();
