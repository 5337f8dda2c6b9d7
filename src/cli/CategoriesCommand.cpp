/*
 * Lists the data categories with the numbers and ids that --categories accepts, as text or as one
 * JSON object. Execute walks the categories of a single profile, passes over those this system
 * cannot have, and says whether a category has data only if --profile was given.
 */
#include "cli/CategoriesCommand.h"

#include "categories/BackupCategory.h"
#include "categories/WindowsDataCategories.h"
#include "target/ThunderbirdApplication.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString TCategoriesCommand::Summary() const
{
    return QStringLiteral("List the data categories that --categories takes.");
}

void TCategoriesCommand::Define(QCommandLineParser& parser)
{
    parser.addOptions({
        {QStringLiteral("profile"),
         QStringLiteral("Also say whether this profile (id or name) has data for each."),
         QStringLiteral("X")},
        {QStringLiteral("json"), QStringLiteral("Print the list as JSON.")},
    });
}

int TCategoriesCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    // Every profile has the same categories; without --profile the default one names them.
    const bool withData = parser.isSet(QStringLiteral("profile"));
    TAppProfile* profile = context.FindProfile(parser.value(QStringLiteral("profile")));
    profile->ResetCategories();
    const bool json = parser.isSet(QStringLiteral("json"));
    QJsonArray list;
    for (int i = 0; i < profile->CategoryCount; ++i) {
        const TBackupCategory* category = profile->GetCategory(i);
        // A category left out keeps its number: without position 9 the list goes from 8 to 10, and
        // each number still fits --categories. The null test comes first because
        // CategoryExistsOnThisSystem answers true for null.
        if (!category || !CategoryExistsOnThisSystem(category))
            continue;
        if (json) {
            QJsonObject item{{QStringLiteral("number"), i},
                             {QStringLiteral("id"), category->CategoryID},
                             {QStringLiteral("name"), category->CategoryName}};
            // Without --profile the field is absent rather than false, so a reader can tell "not
            // asked" from "no data".
            if (withData)
                item.insert(QStringLiteral("hasData"), category->HasData());
            list.append(item);
            continue;
        }
        // The id is padded but not cut, so one longer than 24 characters stays whole and moves the
        // name to the right.
        context.Out << QString::number(i).rightJustified(3) << "  "
                    << category->CategoryID.leftJustified(24) << ' ' << category->CategoryName;
        if (withData && !category->HasData())
            context.Out << "  (no data)";
        context.Out << '\n';
    }
    if (json)
        context.Out << QJsonDocument(QJsonObject{{QStringLiteral("categories"), list}})
                           .toJson(QJsonDocument::Indented);
    return ecDone;
}
