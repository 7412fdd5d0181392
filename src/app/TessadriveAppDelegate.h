#pragma once

class TessadriveAppDelegate {
public:
    // Registers every default setting; runs once per process, before any other code of the
    // application touches the settings.
    static void initialize();
};
