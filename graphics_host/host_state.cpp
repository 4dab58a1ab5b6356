/*
 * Defines the shared record, which a reset overwrites with member defaults.
 */
#include "graphics_host/host_state.h"

host_state_type host_state;

void reset_host_state() { host_state = host_state_type{}; }
