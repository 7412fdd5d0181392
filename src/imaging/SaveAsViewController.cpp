#include "imaging/SaveAsViewController.h"
