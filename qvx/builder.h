// The visual search builder: the form, the routines that open it for the
// components, and the Qt side of the platform hooks. Link qvx::builder
// (pkg-config: qvxsearch-builder), which brings in Qt 6 Widgets. Installed
// only with the builder.
#pragma once

#include <qvx/builder/QVXControls.h>
#include <qvx/builder/QVXDialogRoutines.h>
#include <qvx/builder/QVXQtIntegration.h>
#include <qvx/builder/QVXQtText.h>
#include <qvx/builder/QVXRVEFormUnit.h>
#include <qvx/builder/QVXRVEImages.h>
