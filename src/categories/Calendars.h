#pragma once

#include "categories/BackupCategory.h"

// The calendars: storage.sdb of older versions and the files of calendar-data (local.sqlite
// and its log, local iCalendar files), with the "calendar" preferences carried in each entry's
// comment. A restore replaces the target's calendar preferences with them; file URLs that
// pointed into the source profile are made to point into the target profile.
class TTBLightningCalendars : public TCSMFFileCategory
{
public:
    void InitCategory() override;
    void CollectProfileFiles() override;
    QString GetEntryComment(const QString& fileName) override;
    bool FinishExtraction() override;
};

class TTBLightningCalendarsVx : public TTBLightningCalendars
{
public:
    void InitCategory() override;
};

// The calendar preference lines with every file URL below sourceProfile rewritten to lie below
// targetProfile (both folders ending with "/").
QStringList RebaseCalendarPrefsLines(const QStringList& lines, const QString& sourceProfile,
                                     const QString& targetProfile);
