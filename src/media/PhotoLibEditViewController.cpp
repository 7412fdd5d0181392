#include "media/PhotoLibEditViewController.h"
