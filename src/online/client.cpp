#include "online/client.hpp"
