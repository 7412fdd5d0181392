#include "media/MediaItemEditViewController.h"
