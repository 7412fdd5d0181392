#include "media/QueuePlayerViewController.h"
