// An outside program that opens the builder from the installed package,
// confirms it from a timer and checks what came back.
#include <cstdio>

#include <QTimer>

#include <qvx/builder.h>
#include <qvx/engine/QVXRefineUnit.h>

int main() {
  qvx::TQVXRefine Refine(nullptr);
  Refine.SetTemplate("installed");
  Refine.OnDlgCustomize = [](qvx::TObject* Sender) {
    auto* Form = dynamic_cast<qvx::TQVXRVEForm*>(Sender);
    QTimer::singleShot(0, Form, [Form] {
      Form->AndBtn->click();
      Form->SearchMemo->insertPlainText("package");
      Form->OKButton->click();
    });
  };
  if (!Refine.ShowDialog(nullptr, -1, -1) || Refine.Template() != "installed AND package") {
    std::fprintf(stderr, "builder_consumer: unexpected result '%s'\n", Refine.Template().c_str());
    return 1;
  }
  return 0;
}
