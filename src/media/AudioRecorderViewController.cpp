#include "media/AudioRecorderViewController.h"
