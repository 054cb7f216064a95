#include "campaign_fixture.h"
