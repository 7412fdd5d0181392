#include "imaging/AdjustImageViewController.h"
