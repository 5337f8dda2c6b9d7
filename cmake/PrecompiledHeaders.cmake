# Precompiled headers: nearly every file includes Qt's core headers, and parsing them again for
# each of some 200 files is a large part of a clean build (CI builds the tree three times without a
# cache). With ccache as the compiler launcher they are left off: ccache then caches each file
# whole, and a precompiled header would only cost it hits.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(kavoren_pch_default OFF)
else()
  set(kavoren_pch_default ON)
endif()
option(KAVOREN_PCH "Precompile the Qt and standard headers most files include" ${kavoren_pch_default})

# What every layer includes. Qt Widgets stays out of the layers: measured, its header is so
# large that loading it costs the GUI's files what parsing their few widget headers saves.
set(kavoren_pch_core
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QSet>
  <QString> <QStringList>
  <algorithm> <cstdint> <functional> <memory> <optional> <stdexcept> <vector>)

# kavoren_precompile_headers(TARGET [TEST]): the core set, with Qt Test and Widgets for the
# test programs, which are small files around a large include set.
function(kavoren_precompile_headers target)
  if(NOT KAVOREN_PCH)
    return()
  endif()
  set(headers ${kavoren_pch_core})
  if("TEST" IN_LIST ARGN)
    list(APPEND headers <QtWidgets> <QtTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
