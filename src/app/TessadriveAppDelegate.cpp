#include "app/TessadriveAppDelegate.h"

#include "app/RegisteredSettings.h"

void TessadriveAppDelegate::initialize()
{
    RegisteredSettings::registerDefaults();
}
