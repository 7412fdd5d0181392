#include "imaging/ResizeImageViewController.h"
