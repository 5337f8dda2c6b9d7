#pragma once

#include <QString>

class TRestorePlan;
struct TRestoreSummary;

// The lines of the message at the end of a restore (10808): each restored category by its
// name, the mail stores under theirs with how and where they went; then the accounts added and
// used, the mail folders and files, and the count of warnings.
QString RestoreSummaryLines(const TRestorePlan& plan, const TRestoreSummary& summary);
