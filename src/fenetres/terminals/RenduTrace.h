#pragma once
// Les entrées du cœur dessinées dans la vue de trace : les trois fenêtres
// terminal dessinent ainsi, et rien d'autre.
#include "CoeurTerminal.h"

class TVueTrace;

void DessineEntree(TVueTrace &vue, const EntreeTerminal &e);
