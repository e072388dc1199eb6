#include "ui/heading_commands.h"

#include "ui/head_set_form.h"

namespace kova::ui {

void PutHeadingsOnColumns(ExportHost& host) {
  const Settings& values = host.Values();
  for (size_t i = 0; i < values.Head.size(); ++i)
    host.SetColumnCaption(static_cast<int>(i), values.Head[i]);
}

void M_Option_SetClick(ExportHost& host, THeadSetForm& dialog) {
  dialog.FillEdits();
  dialog.exec();  // how it was closed does not matter: 取消 leaves the texts as they were
  PutHeadingsOnColumns(host);
  host.SaveSettings();
}

}  // namespace kova::ui
