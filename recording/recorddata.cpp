/*
 * Defines RecordData's constructor and destructor, both defaulted, so members start from their own
 * initializers.
 */
#include "recording/recorddata.h"

RecordData::RecordData() = default;

RecordData::~RecordData() = default;
