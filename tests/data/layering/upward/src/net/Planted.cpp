// The transfer layer reaching up into the search layer.
#include "net/Planted.h"
#include "search/CenterView.h"
