#include "support/dbus_signal_recorder.h"
