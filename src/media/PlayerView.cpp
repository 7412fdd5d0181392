#include "media/PlayerView.h"
