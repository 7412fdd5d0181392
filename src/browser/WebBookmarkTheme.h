#pragma once
// The bookmark screens dress as the browser that opens them: the remote-service theme, not the
// library's (applyGoogleTheme).
#include "app/ThemedScreen.h"
