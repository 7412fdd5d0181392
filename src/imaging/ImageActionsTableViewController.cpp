#include "imaging/ImageActionsTableViewController.h"
