/*
 * Builds the form on client, whose child widgets outlive the local form object.
 */
#include "main_form.h"

#include "ui_main.h"

MainFormParts SetupMainForm(QWidget* client) {
  Ui::MainForm form;
  form.setupUi(client);
  return {form.menu102, form.list1002};
}
