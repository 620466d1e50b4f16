<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Build %1</source>
        <translation>Build %1</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Copyright Orvane. All rights reserved.</source>
        <translation>Copyright Orvane. Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>CAttDisplayDlg</name>
    <message>
        <source>Display Attachments</source>
        <translation>Anhänge anzeigen</translation>
    </message>
    <message>
        <source>These files are attached to the form </source>
        <translation>Diese Dateien sind dem Formular angehängt </translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Anhänge</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exportieren</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>There are the following restrictions for attachments:</source>
        <translation>Für Anhänge gelten folgende Einschränkungen:</translation>
    </message>
    <message>
        <source>Choose file to add </source>
        <translation>Hinzuzufügende Datei wählen </translation>
    </message>
    <message>
        <source>File to add</source>
        <translation>Hinzuzufügende Datei</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Attached: %1</source>
        <translation>Angehängt: %1</translation>
    </message>
</context>
<context>
    <name>CBarcodeControl</name>
    <message>
        <source>%1 cannot be drawn: %2</source>
        <translation>%1 kann nicht gezeichnet werden: %2</translation>
    </message>
    <message>
        <source>Not drawn: %1</source>
        <translation>Nicht gezeichnet: %1</translation>
    </message>
    <message>
        <source>a character is not in code page 1252</source>
        <translation>ein Zeichen ist nicht in Codepage 1252 enthalten</translation>
    </message>
    <message>
        <source>the character %1 is not in code page 1252</source>
        <translation>das Zeichen %1 ist nicht in Codepage 1252 enthalten</translation>
    </message>
    <message>
        <source>this kind of barcode cannot encode the value</source>
        <translation>diese Art Barcode kann den Wert nicht codieren</translation>
    </message>
    <message>
        <source>this kind of barcode is not drawn</source>
        <translation>diese Art Barcode wird nicht gezeichnet</translation>
    </message>
    <message>
        <source>Holds: %1</source>
        <translation>Enthält: %1</translation>
    </message>
    <message>
        <source>Barcode %1</source>
        <translation>Barcode %1</translation>
    </message>
</context>
<context>
    <name>CColorSettings</name>
    <message>
        <source>Mandatory Fields Highlight Color</source>
        <translation>Hervorhebungsfarbe der Pflichtfelder</translation>
    </message>
    <message>
        <source>Fields Highlight Color</source>
        <translation>Hervorhebungsfarbe der Felder</translation>
    </message>
    <message>
        <source>Fields On Error Color</source>
        <translation>Farbe fehlerhafter Felder</translation>
    </message>
    <message>
        <source>Border Hover Color</source>
        <translation>Rahmenfarbe unter dem Mauszeiger</translation>
    </message>
    <message>
        <source>Click to choose the colour.</source>
        <translation>Klicken Sie, um die Farbe zu wählen.</translation>
    </message>
</context>
<context>
    <name>CComboboxControl</name>
    <message>
        <source>(empty)</source>
        <translation>(leer)</translation>
    </message>
</context>
<context>
    <name>CConfigUpload</name>
    <message>
        <source>Please enter an integer between 1 and %1.</source>
        <translation>Bitte geben Sie eine ganze Zahl zwischen 1 und %1 ein.</translation>
    </message>
    <message>
        <source>&amp;Connect through proxy</source>
        <translation>Über &amp;Proxy verbinden</translation>
    </message>
    <message>
        <source>Proxy server &amp;name:</source>
        <translation>&amp;Name des Proxyservers:</translation>
    </message>
    <message>
        <source>Proxy server &amp;port:</source>
        <translation>P&amp;ort des Proxyservers:</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Upload the form packages through a proxy server.</source>
        <translation>Formularpakete über einen Proxyserver hochladen.</translation>
    </message>
    <message>
        <source>The name or address of the proxy server.</source>
        <translation>Der Name oder die Adresse des Proxyservers.</translation>
    </message>
    <message>
        <source>The port of the proxy server, from 1 to 65535.</source>
        <translation>Der Port des Proxyservers, von 1 bis 65535.</translation>
    </message>
</context>
<context>
    <name>CConfigurationDlg</name>
    <message>
        <source>Upload Configurations</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>Background Colors</source>
        <translation>Hintergrundfarben</translation>
    </message>
</context>
<context>
    <name>CControl</name>
    <message>
        <source>required</source>
        <translation>Pflichtfeld</translation>
    </message>
</context>
<context>
    <name>CDateField</name>
    <message>
        <source>Week %1</source>
        <translation>Woche %1</translation>
    </message>
</context>
<context>
    <name>CEncryptionPassword</name>
    <message>
        <source>Please reenter the password.</source>
        <translation>Bitte geben Sie das Passwort erneut ein.</translation>
    </message>
    <message>
        <source>&amp;Please enter the password:</source>
        <translation>&amp;Bitte geben Sie das Passwort ein:</translation>
    </message>
</context>
<context>
    <name>CFileDialogX</name>
    <message>
        <source>Enable &amp;password</source>
        <translation>Pass&amp;wort aktivieren</translation>
    </message>
    <message>
        <source>Protects the saved file with a password: you are asked for it after you confirm the file name, and the file opens only with it.</source>
        <translation>Schützt die gespeicherte Datei mit einem Passwort: Sie werden danach gefragt, nachdem Sie den Dateinamen bestätigt haben, und die Datei lässt sich nur damit öffnen.</translation>
    </message>
</context>
<context>
    <name>CFormPropertiesDlg</name>
    <message>
        <source>&amp;Form id:</source>
        <translation>&amp;Formular-ID:</translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation>&amp;Titel:</translation>
    </message>
    <message>
        <source>&amp;Author:</source>
        <translation>&amp;Autor:</translation>
    </message>
    <message>
        <source>&amp;Version:</source>
        <translation>&amp;Version:</translation>
    </message>
    <message>
        <source>&amp;Description:</source>
        <translation>&amp;Beschreibung:</translation>
    </message>
    <message>
        <source>&amp;Keywords:</source>
        <translation>&amp;Stichwörter:</translation>
    </message>
    <message>
        <source>Form Properties</source>
        <translation>Formulareigenschaften</translation>
    </message>
</context>
<context>
    <name>CHTTPUploadProgress</name>
    <message>
        <source>Uploading...</source>
        <translation>Wird hochgeladen...</translation>
    </message>
    <message>
        <source>C&amp;ancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>CInstanceBar</name>
    <message>
        <source>Record number</source>
        <translation>Datensatznummer</translation>
    </message>
    <message>
        <source>of %1</source>
        <translation>von %1</translation>
    </message>
</context>
<context>
    <name>CPXTMainFrame</name>
    <message>
        <source>Language: %1</source>
        <translation>Sprache: %1</translation>
    </message>
</context>
<context>
    <name>CPageControls</name>
    <message>
        <source>The picture &apos;%1&apos; is left out: its member holds %2 MB, and more than %3 MiB of it come before its picture begins (setting %4).</source>
        <translation>Das Bild &apos;%1&apos; wird weggelassen: Sein Bestandteil enthält %2 MB, und mehr als %3 MiB davon stehen vor dem Beginn des Bildes (Einstellung %4).</translation>
    </message>
    <message>
        <source>Some pictures of this form&apos;s help texts are not shown: they take more than %1 million pixels (setting %2).</source>
        <translation>Einige Bilder der Hilfetexte dieses Formulars werden nicht angezeigt: Sie belegen mehr als %1 Millionen Pixel (Einstellung %2).</translation>
    </message>
    <message>
        <source>Some help texts of this form are not shown: together they are longer than %1 KiB or have more than %2 tags (settings %3 and %4).</source>
        <translation>Einige Hilfetexte dieses Formulars werden nicht angezeigt: Zusammen sind sie länger als %1 KiB oder haben mehr als %2 Tags (Einstellungen %3 und %4).</translation>
    </message>
</context>
<context>
    <name>CPrintDialogX</name>
    <message>
        <source>Form Options</source>
        <translation>Formularoptionen</translation>
    </message>
    <message>
        <source>Print instance wise</source>
        <translation>Instanzweise drucken</translation>
    </message>
    <message>
        <source>P&amp;rint All</source>
        <translation>&amp;Alle drucken</translation>
    </message>
    <message>
        <source>Print c&amp;urrent</source>
        <translation>A&amp;ktuelle drucken</translation>
    </message>
    <message>
        <source>Print &amp;instance</source>
        <translation>&amp;Instanz drucken</translation>
    </message>
    <message>
        <source>Shrink Output To Printable Area</source>
        <translation>Ausgabe auf den druckbaren Bereich verkleinern</translation>
    </message>
</context>
<context>
    <name>CPrintJobTab</name>
    <message>
        <source>Append next page duplex</source>
        <translation>Nächste Seite beidseitig anfügen</translation>
    </message>
    <message>
        <source>Change Scale by:</source>
        <translation>Skalierung ändern um:</translation>
    </message>
    <message>
        <source>Fit to page</source>
        <translation>An Seite anpassen</translation>
    </message>
    <message>
        <source>Horizontal duplex</source>
        <translation>Beidseitig, horizontal</translation>
    </message>
    <message>
        <source>Margin left:</source>
        <translation>Rand links:</translation>
    </message>
    <message>
        <source>Margin top:</source>
        <translation>Rand oben:</translation>
    </message>
    <message>
        <source>Needs Confirmation</source>
        <translation>Bestätigung erforderlich</translation>
    </message>
    <message>
        <source>Number of &amp;copies:</source>
        <translation>&amp;Anzahl Exemplare:</translation>
    </message>
    <message>
        <source>Page number:</source>
        <translation>Seitennummer:</translation>
    </message>
    <message>
        <source>Print overlay</source>
        <translation>Überlagerung drucken</translation>
    </message>
    <message>
        <source>Printer:</source>
        <translation>Drucker:</translation>
    </message>
    <message>
        <source>Tray:</source>
        <translation>Schacht:</translation>
    </message>
    <message>
        <source>Vertical duplex</source>
        <translation>Beidseitig, vertikal</translation>
    </message>
</context>
<context>
    <name>CPropSheetEx</name>
    <message>
        <source>Closes the dialog box and saves the changed you have made</source>
        <translation>Schließt das Dialogfeld und speichert Ihre Änderungen</translation>
    </message>
    <message>
        <source>Closes the dialog box and does not save the changed you have made</source>
        <translation>Schließt das Dialogfeld, ohne Ihre Änderungen zu speichern</translation>
    </message>
    <message>
        <source>Provides help for the page</source>
        <translation>Zeigt die Hilfe zu dieser Seite</translation>
    </message>
    <message>
        <source>Saves the changes and does not close the dialogbox</source>
        <translation>Speichert die Änderungen, ohne das Dialogfeld zu schließen</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Übernehmen</translation>
    </message>
</context>
<context>
    <name>CSearchDlg</name>
    <message>
        <source>Search Instance</source>
        <translation>Instanz suchen</translation>
    </message>
    <message>
        <source>Search text</source>
        <translation>Suchtext</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Suchen</translation>
    </message>
</context>
<context>
    <name>CShellPrintUi</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CShellHost</name>
    <message>
        <source>Reading the package &apos;%1&apos;...</source>
        <translation>Das Paket &apos;%1&apos; wird gelesen...</translation>
    </message>
    <message>
        <source>Exporting the data to &apos;%1&apos;...</source>
        <translation>Die Daten werden nach &apos;%1&apos; exportiert...</translation>
    </message>
</context>
<context>
    <name>CStatusNotice</name>
    <message>
        <source>Saved: %1</source>
        <translation>Gespeichert: %1</translation>
    </message>
    <message>
        <source>Print cancelled: %1</source>
        <translation>Drucken abgebrochen: %1</translation>
    </message>
    <message>
        <source>Printed: %1</source>
        <translation>Gedruckt: %1</translation>
    </message>
    <message>
        <source>Saved as image: %1</source>
        <translation>Als Grafik gespeichert: %1</translation>
    </message>
    <message>
        <source>Saved as %1 images, the first: %2</source>
        <translation>Als %1 Grafiken gespeichert, die erste: %2</translation>
    </message>
    <message>
        <source>From the first record again: %1</source>
        <translation>Wieder ab dem ersten Datensatz: %1</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>Nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Wird gespeichert...</translation>
    </message>
    <message>
        <source>Printing: %1</source>
        <translation>Wird gedruckt: %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>a page shown: its place among the pages shown, its title</comment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Page hidden: %1</source>
        <translation>Seite ausgeblendet: %1</translation>
    </message>
    <message>
        <source>Record saved</source>
        <translation>Datensatz gespeichert</translation>
    </message>
    <message>
        <source>Exported: %1, 1 record</source>
        <translation>Exportiert: %1, 1 Datensatz</translation>
    </message>
    <message>
        <source>Exported: %1, %2 records</source>
        <translation>Exportiert: %1, %2 Datensätze</translation>
    </message>
    <message>
        <source>Export cancelled: %1 was left as it was</source>
        <translation>Export abgebrochen: %1 bleibt, wie es war</translation>
    </message>
    <message>
        <source>Import of %1 cancelled: the records were left as they were</source>
        <translation>Import von %1 abgebrochen: die Datensätze bleiben, wie sie waren</translation>
    </message>
    <message>
        <source>Imported: 1 record, %1</source>
        <translation>Importiert: 1 Datensatz, %1</translation>
    </message>
    <message>
        <source>Imported: %1 records, %2</source>
        <translation>Importiert: %1 Datensätze, %2</translation>
    </message>
</context>
<context>
    <name>CTextControl</name>
    <message>
        <source>%1 is valid now</source>
        <translation>%1 ist jetzt gültig</translation>
    </message>
    <message>
        <source>The entry is valid now</source>
        <translation>Die Eingabe ist jetzt gültig</translation>
    </message>
    <message>
        <source>%1 is not valid</source>
        <translation>%1 ist nicht gültig</translation>
    </message>
    <message>
        <source>%1 is not valid: %2</source>
        <translation>%1 ist nicht gültig: %2</translation>
    </message>
    <message>
        <source>The entry is not valid</source>
        <translation>Die Eingabe ist nicht gültig</translation>
    </message>
    <message>
        <source>The entry is not valid: %1</source>
        <translation>Die Eingabe ist nicht gültig: %1</translation>
    </message>
</context>
<context>
    <name>CUpdateDlg</name>
    <message>
        <source>Update Check</source>
        <translation>Aktualisierungsprüfung</translation>
    </message>
    <message>
        <source>Installed Version</source>
        <translation>Installierte Version</translation>
    </message>
    <message>
        <source>Available Version</source>
        <translation>Verfügbare Version</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Close A&amp;ll</source>
        <translation>A&amp;lle schließen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>S&amp;peichern</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Save and Uploa&amp;d</source>
        <translation>Speichern und &amp;hochladen</translation>
    </message>
    <message>
        <source>Save as Ima&amp;ge...</source>
        <translation>Als &amp;Grafik speichern...</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Drucken...</translation>
    </message>
    <message>
        <source>Se&amp;tup Printer...</source>
        <translation>Drucker &amp;einrichten...</translation>
    </message>
    <message>
        <source>&amp;Send via Email</source>
        <translation>Per E-&amp;Mail senden</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>&amp;Ausschneiden</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>Alles &amp;markieren</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>F&amp;orm</source>
        <translation>F&amp;ormular</translation>
    </message>
    <message>
        <source>&amp;Record</source>
        <translation>Daten&amp;satz</translation>
    </message>
    <message>
        <source>&amp;Zoom</source>
        <translation>&amp;Zoom</translation>
    </message>
    <message>
        <source>&amp;Actions</source>
        <translation>&amp;Aktionen</translation>
    </message>
    <message>
        <source>Tools and &amp;Help</source>
        <translation>Extras und &amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>S&amp;tatusleiste</translation>
    </message>
    <message>
        <source>&amp;Highlight Color Bar</source>
        <translation>&amp;Hervorhebungsleiste</translation>
    </message>
    <message>
        <source>Highlight &amp;Mandatory Fields</source>
        <translation>&amp;Pflichtfelder hervorheben</translation>
    </message>
    <message>
        <source>Show &amp;Border Hover Color</source>
        <translation>&amp;Rahmenfarbe unter dem Mauszeiger zeigen</translation>
    </message>
    <message>
        <source>Highlight &amp;Fields</source>
        <translation>&amp;Felder hervorheben</translation>
    </message>
    <message>
        <source>Show &amp;Error Messages in Window</source>
        <translation>F&amp;ehlermeldungen im Fenster zeigen</translation>
    </message>
    <message>
        <source>Zoom to 100%</source>
        <translation>Zoom auf 100%</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Ver&amp;größern</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>Adjust To Page Width</source>
        <translation>An Seitenbreite anpassen</translation>
    </message>
    <message>
        <source>Adjust To Page Height</source>
        <translation>An Seitenhöhe anpassen</translation>
    </message>
    <message>
        <source>&amp;First Page</source>
        <translation>&amp;Erste Seite</translation>
    </message>
    <message>
        <source>&amp;Previous Page</source>
        <translation>&amp;Vorherige Seite</translation>
    </message>
    <message>
        <source>&amp;Next Page</source>
        <translation>&amp;Nächste Seite</translation>
    </message>
    <message>
        <source>&amp;Last Page</source>
        <translation>&amp;Letzte Seite</translation>
    </message>
    <message>
        <source>Show &amp;Attachments...</source>
        <translation>&amp;Anhänge anzeigen...</translation>
    </message>
    <message>
        <source>&amp;Upload Form Package...</source>
        <translation>Formularpaket &amp;hochladen...</translation>
    </message>
    <message>
        <source>&amp;German</source>
        <translation>&amp;Deutsch</translation>
    </message>
    <message>
        <source>&amp;English</source>
        <translation>&amp;Englisch</translation>
    </message>
    <message>
        <source>&amp;Dutch</source>
        <translation>&amp;Niederländisch</translation>
    </message>
    <message>
        <source>&amp;French</source>
        <translation>&amp;Französisch</translation>
    </message>
    <message>
        <source>For&amp;m Properties...</source>
        <translation>&amp;Formulareigenschaften...</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>Discard &amp;Changes</source>
        <translation>Änderungen &amp;verwerfen</translation>
    </message>
    <message>
        <source>Cop&amp;y</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Clea&amp;r</source>
        <translation>Lee&amp;ren</translation>
    </message>
    <message>
        <source>&amp;First Record</source>
        <translation>&amp;Erster Datensatz</translation>
    </message>
    <message>
        <source>&amp;Previous Record</source>
        <translation>Vor&amp;heriger Datensatz</translation>
    </message>
    <message>
        <source>Ne&amp;xt Record</source>
        <translation>Nä&amp;chster Datensatz</translation>
    </message>
    <message>
        <source>L&amp;ast Record</source>
        <translation>Le&amp;tzter Datensatz</translation>
    </message>
    <message>
        <source>Searc&amp;h Instance</source>
        <translation>Instanz &amp;suchen</translation>
    </message>
    <message>
        <source>Search A&amp;gain</source>
        <translation>&amp;Weitersuchen</translation>
    </message>
    <message>
        <source>&amp;Import Data...</source>
        <translation>Daten &amp;importieren...</translation>
    </message>
    <message>
        <source>&amp;Export Data...</source>
        <translation>Daten e&amp;xportieren...</translation>
    </message>
    <message>
        <source>Send Data via E&amp;mail...</source>
        <translation>Daten per E-&amp;Mail senden...</translation>
    </message>
    <message>
        <source>&amp;Encode Form Package...</source>
        <translation>Formularpaket &amp;verschlüsseln...</translation>
    </message>
    <message>
        <source>Remove Password</source>
        <translation>Passwort entfernen</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>Ü&amp;berlappend</translation>
    </message>
    <message>
        <source>&amp;Tile</source>
        <translation>&amp;Nebeneinander</translation>
    </message>
    <message>
        <source>Paxtile Rerori &amp;Help...</source>
        <translation>&amp;Hilfe zu Paxtile Rerori...</translation>
    </message>
    <message>
        <source>Paxtile Rerori on the &amp;Web</source>
        <translation>Paxtile Rerori im &amp;Web</translation>
    </message>
    <message>
        <source>&amp;Search for Updates...</source>
        <translation>Nach &amp;Updates suchen...</translation>
    </message>
    <message>
        <source>&amp;About Paxtile Rerori...</source>
        <translation>Ü&amp;ber Paxtile Rerori...</translation>
    </message>
    <message>
        <source>&amp;Toolbars</source>
        <translation>&amp;Symbolleisten</translation>
    </message>
    <message>
        <source>&amp;Switch Form Language</source>
        <translation>Formular&amp;sprache wechseln</translation>
    </message>
    <message>
        <source>Switch Paxtile Rerori &amp;Language</source>
        <translation>&amp;Sprache von Paxtile Rerori wechseln</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Security</source>
        <translation>S&amp;icherheit</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Highlight Color Bar</source>
        <translation>Hervorhebungsleiste</translation>
    </message>
    <message>
        <source>Sa&amp;ve</source>
        <translation>S&amp;peichern</translation>
    </message>
    <message>
        <source>The form has no other language</source>
        <translation>Das Formular hat keine andere Sprache</translation>
    </message>
    <message>
        <source>No form is open</source>
        <translation>Kein Formular geöffnet</translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>%1, line %2: the polygon &apos;%3&apos; has the point %4, %5 outside its rectangle: a polygon&apos;s points are fractions of its width and height, from 0 to 1, and this one is drawn beyond it.</source>
        <translation>%1, Zeile %2: Das Vieleck &apos;%3&apos; hat den Punkt %4, %5 außerhalb seines Rechtecks: Die Punkte eines Vielecks sind Bruchteile seiner Breite und Höhe, von 0 bis 1, und dieser wird darüber hinaus gezeichnet.</translation>
    </message>
    <message>
        <source>%1, line %2: the calculation of the number &apos;%3&apos; asks $%3.empty, which is true for a typed 0 as well: a 0 typed into the field is replaced. Ask $%3._empty == 1, which only an empty number is.</source>
        <translation>%1, Zeile %2: Die Berechnung der Zahl &apos;%3&apos; fragt $%3.empty, was auch für eine eingegebene 0 zutrifft: Eine ins Feld eingegebene 0 wird ersetzt. Fragen Sie $%3._empty == 1, was nur eine leere Zahl ist.</translation>
    </message>
    <message>
        <source>%1, line %2: the script writes &apos;.value.error =&apos;, which the program reads as &apos;.errorMsg = =&apos;: the script does not run, and its element gets no message. Write this.value.error &quot;text&quot;; without &apos;=&apos;.</source>
        <translation>%1, Zeile %2: Das Skript schreibt &apos;.value.error =&apos;, was das Programm als &apos;.errorMsg = =&apos; liest: Das Skript läuft nicht, und sein Element erhält keine Meldung. Schreiben Sie this.value.error &quot;Text&quot;; ohne &apos;=&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; has the parameter &apos;%4&apos;, which the program does not read; it is ignored. Write &apos;%5&apos;.</source>
        <translation>%1, Zeile %2: Das Steuerelement &apos;%3&apos; hat den Parameter &apos;%4&apos;, den das Programm nicht liest; er wird übergangen. Schreiben Sie &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the title of the label &apos;%3&apos; holds a placeholder ${...}, which a 2.x form&apos;s label shows as written, on the screen and on paper. A read-only text field bound to the element shows its value.</source>
        <translation>%1, Zeile %2: Der Titel der Beschriftung &apos;%3&apos; enthält einen Platzhalter ${...}, den die Beschriftung eines 2.x-Formulars so zeigt, wie er geschrieben ist, auf dem Bildschirm und auf Papier. Ein schreibgeschütztes Textfeld, das an das Element gebunden ist, zeigt dessen Wert.</translation>
    </message>
    <message>
        <source>%1, line %2: the placeholder %4 in the %5 of the control &apos;%3&apos; names no field and no element of the form; it stays as written.</source>
        <translation>%1, Zeile %2: Der Platzhalter %4 in %5 des Steuerelements &apos;%3&apos; nennt kein Feld und kein Element des Formulars; er bleibt stehen, wie er geschrieben ist.</translation>
    </message>
    <message>
        <source>%1, line %2: the picture &apos;%3&apos; names &apos;%4&apos;, which is no member of the package: it shows no picture.</source>
        <translation>%1, Zeile %2: Das Bild &apos;%3&apos; nennt &apos;%4&apos;, das kein Teil des Pakets ist: Es zeigt kein Bild.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; names &apos;%4&apos;, which is no command without &apos;action:&apos; and no member of the package: a click does nothing. Write &apos;%5&apos;.</source>
        <translation>%1, Zeile %2: Das Steuerelement &apos;%3&apos; nennt &apos;%4&apos;, das ohne &apos;action:&apos; kein Befehl und kein Teil des Pakets ist: Ein Klick bewirkt nichts. Schreiben Sie &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; names &apos;%4&apos;, which is no command, no web or mail address and no member of the package: a click does nothing.</source>
        <translation>%1, Zeile %2: Das Steuerelement &apos;%3&apos; nennt &apos;%4&apos;, das kein Befehl, keine Web- oder E-Mail-Adresse und kein Teil des Pakets ist: Ein Klick bewirkt nichts.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%4&apos; holds the placeholder %3, but recipients take no placeholders: the mail is addressed to it as written.</source>
        <translation>%1, Zeile %2: &apos;%4&apos; enthält den Platzhalter %3, doch Empfänger nehmen keine Platzhalter: Die E-Mail wird so adressiert, wie er geschrieben ist.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%3&apos; is &apos;%4&apos;, which is no whole number; the program reads %5. Write the number alone (attMaxSize in kilobytes of 1000 bytes).</source>
        <translation>%1, Zeile %2: &apos;%3&apos; ist &apos;%4&apos;, was keine ganze Zahl ist; das Programm liest %5. Schreiben Sie nur die Zahl (attMaxSize in Kilobyte zu 1000 Byte).</translation>
    </message>
    <message>
        <source>The target &quot;%1&quot; of a button or link is no command (&quot;action:&quot;), no web or mail address and no member of the package: a click on it does nothing.</source>
        <translation>Das Ziel &quot;%1&quot; einer Schaltfläche oder eines Links ist kein Befehl (&quot;action:&quot;), keine Web- oder E-Mail-Adresse und kein Teil des Pakets: Ein Klick darauf bewirkt nichts.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; is not expected where it stands, or an element it needs is missing.</source>
        <translation>Das Element &apos;%1&apos; ist an seiner Stelle nicht erwartet, oder ein Element, das es braucht, fehlt.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; has an attribute it may not have, or lacks one it needs.</source>
        <translation>Das Element &apos;%1&apos; hat ein Attribut, das es nicht haben darf, oder ihm fehlt eines, das es braucht.</translation>
    </message>
    <message>
        <source>A value of the element &apos;%1&apos; is not one its schema allows.</source>
        <translation>Ein Wert des Elements &apos;%1&apos; ist keiner, den sein Schema erlaubt.</translation>
    </message>
    <message>
        <source>No schema is known for the namespace &apos;%1&apos; of its root element.</source>
        <translation>Für den Namensraum &apos;%1&apos; seines Wurzelelements ist kein Schema bekannt.</translation>
    </message>
    <message>
        <source>It does not match its schema (error %1 of the XML reader).</source>
        <translation>Er entspricht nicht seinem Schema (Fehler %1 des XML-Lesers).</translation>
    </message>
    <message>
        <source>forms cannot use WebAssembly; it is switched off in this program.</source>
        <translation>Formulare können WebAssembly nicht verwenden; es ist in diesem Programm abgeschaltet.</translation>
    </message>
    <message>
        <source>not well-formed XML: line %1, column %2: %3</source>
        <translation>kein wohlgeformtes XML: Zeile %1, Spalte %2: %3</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>Die Datei kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The file is too large to be read into memory.</source>
        <translation>Die Datei ist zu groß, um in den Speicher gelesen zu werden.</translation>
    </message>
    <message>
        <source>Unable to decrypt the file. It has no valid package header.</source>
        <translation>Die Datei kann nicht entschlüsselt werden. Sie hat keinen gültigen Paketkopf.</translation>
    </message>
    <message>
        <source>The package is protected by a password, and none was given.</source>
        <translation>Das Paket ist durch ein Kennwort geschützt, und es wurde keines angegeben.</translation>
    </message>
    <message>
        <source>The package is truncated or damaged: it ends too early, or some of its bytes have changed.</source>
        <translation>Das Paket ist abgeschnitten oder beschädigt: Es endet zu früh, oder einige seiner Bytes haben sich geändert.</translation>
    </message>
    <message>
        <source>Two members have the same name apart from upper and lower case.</source>
        <translation>Zwei Bestandteile haben bis auf Groß- und Kleinschreibung denselben Namen.</translation>
    </message>
    <message>
        <source>The text is not well-formed XML (error %1 of the XML reader).</source>
        <translation>Der Text ist kein wohlgeformtes XML (Fehler %1 des XML-Lesers).</translation>
    </message>
    <message>
        <source>Its elements are nested more than %1 deep.</source>
        <translation>Seine Elemente sind mehr als %1 Ebenen tief verschachtelt.</translation>
    </message>
    <message>
        <source>A text, name or value in it is longer than the XML reader takes.</source>
        <translation>Ein Text, Name oder Wert darin ist länger, als der XML-Leser verarbeitet.</translation>
    </message>
    <message>
        <source>It does not begin with an element.</source>
        <translation>Er beginnt nicht mit einem Element.</translation>
    </message>
    <message>
        <source>Something follows the end of its root element.</source>
        <translation>Nach dem Ende seines Wurzelelements folgt noch etwas.</translation>
    </message>
    <message>
        <source>It holds a character that XML does not allow.</source>
        <translation>Er enthält ein Zeichen, das XML nicht erlaubt.</translation>
    </message>
    <message>
        <source>It refers to an entity (&apos;&amp;...;&apos;) that XML does not know, or does not end one.</source>
        <translation>Er verweist auf eine Entität (&apos;&amp;...;&apos;), die XML nicht kennt, oder schließt eine nicht ab.</translation>
    </message>
    <message>
        <source>An attribute is written wrongly: without quotes, &apos;=&apos; or value, with &apos;&lt;&apos; in its value, or twice.</source>
        <translation>Ein Attribut ist falsch geschrieben: ohne Anführungszeichen, &apos;=&apos; oder Wert, mit &apos;&lt;&apos; im Wert oder doppelt.</translation>
    </message>
    <message>
        <source>An end tag does not match its start tag.</source>
        <translation>Ein End-Tag passt nicht zu seinem Start-Tag.</translation>
    </message>
    <message>
        <source>It ends before an element, comment or declaration is closed.</source>
        <translation>Er endet, bevor ein Element, ein Kommentar oder eine Deklaration geschlossen ist.</translation>
    </message>
    <message>
        <source>A name uses a prefix whose namespace is not declared, or is written wrongly.</source>
        <translation>Ein Name verwendet ein Präfix, dessen Namensraum nicht deklariert ist, oder ist falsch geschrieben.</translation>
    </message>
    <message>
        <source>A tag or a name is written wrongly.</source>
        <translation>Ein Tag oder ein Name ist falsch geschrieben.</translation>
    </message>
    <message>
        <source>Its character encoding is not supported.</source>
        <translation>Seine Zeichenkodierung wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>It has no root element.</source>
        <translation>Er hat kein Wurzelelement.</translation>
    </message>
    <message>
        <source>Document type declarations are not allowed.</source>
        <translation>Dokumenttyp-Deklarationen sind nicht erlaubt.</translation>
    </message>
    <message>
        <source>It has more than %1 nodes, the most the documents of a form may have (setting %2).</source>
        <translation>Er hat mehr als %1 Knoten, so viele, wie die Dokumente eines Formulars höchstens haben dürfen (Einstellung %2).</translation>
    </message>
    <message>
        <source>Reading it took longer than its work may take.</source>
        <translation>Das Lesen dauerte länger, als seine Arbeit dauern darf.</translation>
    </message>
    <message>
        <source>It is too large to be read.</source>
        <translation>Er ist zu groß, um gelesen zu werden.</translation>
    </message>
    <message>
        <source>An element has more than %1 attributes.</source>
        <translation>Ein Element hat mehr als %1 Attribute.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; has more than %2 child elements, the most an element may have where it is checked.</source>
        <translation>Das Element &apos;%1&apos; hat mehr als %2 Kindelemente, so viele, wie ein Element höchstens haben darf, wo es geprüft wird.</translation>
    </message>
    <message>
        <source>It is larger than %1 MiB, the most a document may have (setting %2).</source>
        <translation>Er ist größer als %1 MiB, so groß, wie ein Dokument höchstens sein darf (Einstellung %2).</translation>
    </message>
    <message>
        <source>Its records, with the document they are read from, take more than %1 MiB, the most the data of a form may take (setting %2).</source>
        <translation>Seine Datensätze belegen zusammen mit dem Dokument, aus dem sie gelesen werden, mehr als %1 MiB, so viel, wie die Daten eines Formulars höchstens belegen dürfen (Einstellung %2).</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: it brings a print job of its own (%2), and a package never prints itself. A print job can only be given when the program is started.</source>
        <translation>Das Paket &apos;%1&apos; wird nicht geöffnet: Es bringt einen eigenen Druckauftrag mit (%2), und ein Paket druckt sich nie selbst. Ein Druckauftrag kann nur beim Start des Programms übergeben werden.</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; is not well-formed XML: line %2, column %3.
%4</source>
        <translation>Der Paketbestandteil &apos;%1&apos; ist kein wohlgeformtes XML: Zeile %2, Spalte %3.
%4</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; does not match its schema: line %2.
%3</source>
        <translation>Der Paketbestandteil &apos;%1&apos; entspricht nicht seinem Schema: Zeile %2.
%3</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; cannot be read: line %2.
%3</source>
        <translation>Der Paketbestandteil &apos;%1&apos; kann nicht gelesen werden: Zeile %2.
%3</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is truncated or damaged: it ends too early, or some of its bytes have changed. Open a whole copy of it.</source>
        <translation>Das Paket &apos;%1&apos; ist abgeschnitten oder beschädigt: Es endet zu früh, oder einige seiner Bytes wurden verändert. Öffnen Sie eine vollständige Kopie davon.</translation>
    </message>
    <message>
        <source>The layout &apos;%1&apos; is not well-formed XML: line %2, column %3.
%4
The page shows only what stands before that place.</source>
        <translation>Das Layout &apos;%1&apos; ist kein wohlgeformtes XML: Zeile %2, Spalte %3.
%4
Die Seite zeigt nur, was vor dieser Stelle steht.</translation>
    </message>
    <message>
        <source>%1, line %2: the segment has a control with the id &apos;%3&apos; already (line %4); only the first is shown.</source>
        <translation>%1, Zeile %2: Das Segment hat schon ein Steuerelement mit der Kennung &apos;%3&apos; (Zeile %4); nur das erste wird gezeigt.</translation>
    </message>
    <message>
        <source>%1, line %2: the block has a control with the id &apos;%3&apos; already (line %4); only the first is shown.</source>
        <translation>%1, Zeile %2: Der Block hat schon ein Steuerelement mit der Kennung &apos;%3&apos; (Zeile %4); nur das erste wird gezeigt.</translation>
    </message>
    <message>
        <source>The style class &apos;%1&apos; is based on itself or on a chain of more than %2 classes: it takes nothing from its base, and the same holds for any other class like it.</source>
        <translation>Die Stilklasse „%1“ beruht auf sich selbst oder auf einer Kette von mehr als %2 Klassen: Sie übernimmt nichts von ihrer Basis, und dasselbe gilt für jede weitere solche Klasse.</translation>
    </message>
    <message>
        <source>The form&apos;s style classes hold more than %1 style attributes, their budget: the classes past it take nothing from their bases.</source>
        <translation>Die Stilklassen des Formulars enthalten mehr als %1 Stilattribute, ihr Budget: Die Klassen darüber hinaus übernehmen nichts von ihren Basisklassen.</translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation>die Datei ist zu groß</translation>
    </message>
    <message>
        <source>This form contains linked datasets and is therefore 
not suitable for usage with the Paxtile Rerori.</source>
        <translation>Dieses Formular enthält verknüpfte Datensätze und ist daher 
nicht für Paxtile Rerori geeignet.</translation>
    </message>
    <message>
        <source>Date, Min-Range = %1, Max-Range = %2</source>
        <translation>Datum, Minimum = %1, Maximum = %2</translation>
    </message>
    <message>
        <source>Number, Precision = %1, Scale = %2, Min-Range = %3, Max-Range = %4</source>
        <translation>Zahl, Stellen = %1, Nachkommastellen = %2, Minimum = %3, Maximum = %4</translation>
    </message>
    <message>
        <source>,</source>
        <translation>,</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>Jan</source>
        <translation>Jan</translation>
    </message>
    <message>
        <source>Feb</source>
        <translation>Feb</translation>
    </message>
    <message>
        <source>Mar</source>
        <translation>Mär</translation>
    </message>
    <message>
        <source>Apr</source>
        <translation>Apr</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message>
        <source>Jun</source>
        <translation>Jun</translation>
    </message>
    <message>
        <source>Jul</source>
        <translation>Jul</translation>
    </message>
    <message>
        <source>Aug</source>
        <translation>Aug</translation>
    </message>
    <message>
        <source>Sep</source>
        <translation>Sep</translation>
    </message>
    <message>
        <source>Oct</source>
        <translation>Okt</translation>
    </message>
    <message>
        <source>Nov</source>
        <translation>Nov</translation>
    </message>
    <message>
        <source>Dec</source>
        <translation>Dez</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Januar</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Februar</translation>
    </message>
    <message>
        <source>March</source>
        <translation>März</translation>
    </message>
    <message>
        <source>April</source>
        <translation>April</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Juni</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Juli</translation>
    </message>
    <message>
        <source>August</source>
        <translation>August</translation>
    </message>
    <message>
        <source>September</source>
        <translation>September</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Oktober</translation>
    </message>
    <message>
        <source>November</source>
        <translation>November</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Dezember</translation>
    </message>
    <message>
        <source>Unknown control being loaded</source>
        <translation>Ein unbekanntes Steuerelement wird geladen</translation>
    </message>
    <message>
        <source>The following errors occured:
%1
%2</source>
        <translation>Folgende Fehler sind aufgetreten:
%1
%2</translation>
    </message>
    <message>
        <source>Please correct all errors of the pages:
%1%2</source>
        <translation>Bitte korrigieren Sie alle Fehler auf den Seiten:
%1%2</translation>
    </message>
    <message>
        <source>%1 (invalid data)
</source>
        <translation>%1 (ungültige Daten)
</translation>
    </message>
    <message>
        <source>%1: %2 (mandatory field)
</source>
        <translation>%1: %2 (Pflichtfeld)
</translation>
    </message>
    <message>
        <source>%1: %2 (invalid data)
</source>
        <translation>%1: %2 (ungültige Daten)
</translation>
    </message>
    <message>
        <source>These values are kept although their checks fail, as they already did when the record was shown:
%1%2</source>
        <translation>Diese Werte bleiben erhalten, obwohl ihre Prüfung fehlschlägt, wie sie es schon tat, als der Datensatz angezeigt wurde:
%1%2</translation>
    </message>
    <message>
        <source>Not recalculated: this value is from before the last change, because its calculation did not run to its end.</source>
        <translation>Nicht neu berechnet: Dieser Wert stammt von vor der letzten Änderung, weil seine Berechnung nicht bis zu ihrem Ende lief.</translation>
    </message>
    <message>
        <source>%1: %2 (not recalculated)
</source>
        <translation>%1: %2 (nicht neu berechnet)
</translation>
    </message>
    <message>
        <source>These calculated values were not recalculated and are saved as they stood before the last change:
%1</source>
        <translation>Diese berechneten Werte wurden nicht neu berechnet und werden so gespeichert, wie sie vor der letzten Änderung standen:
%1</translation>
    </message>
    <message>
        <source>This form&apos;s calculations, defaults and validations cannot run: the script program &apos;%1&apos; could not be started (it is missing beside this program or the system refused it). Calculated fields are not recalculated; they are marked, and a save says so.</source>
        <translation>Die Berechnungen, Vorgaben und Prüfungen dieses Formulars können nicht laufen: Das Skriptprogramm &apos;%1&apos; konnte nicht gestartet werden (es fehlt neben diesem Programm, oder das System hat es abgelehnt). Berechnete Felder werden nicht neu berechnet; sie sind markiert, und beim Speichern wird das gesagt.</translation>
    </message>
    <message>
        <source>Not recalculated: %1. A calculation did not run to its end: the marked fields keep their values from before the last change.</source>
        <translation>Nicht neu berechnet: %1. Eine Berechnung lief nicht bis zu ihrem Ende: Die markierten Felder behalten ihre Werte von vor der letzten Änderung.</translation>
    </message>
    <message>
        <source>Key cannot be empty</source>
        <translation>Der Schlüssel darf nicht leer sein</translation>
    </message>
    <message>
        <source>Unsupported input File size</source>
        <translation>Nicht unterstützte Größe der Eingabedatei</translation>
    </message>
    <message>
        <source>Encryption failed!</source>
        <translation>Die Verschlüsselung ist fehlgeschlagen!</translation>
    </message>
    <message>
        <source>The package header is damaged: it is not a form package.</source>
        <translation>Der Kopf des Pakets ist beschädigt: Es ist kein Formularpaket.</translation>
    </message>
    <message>
        <source>The decrypted data end in an invalid padding: the key is wrong or the file is damaged.</source>
        <translation>Die entschlüsselten Daten enden mit einer ungültigen Auffüllung: Der Schlüssel ist falsch oder die Datei ist beschädigt.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is too large to be read into memory.</source>
        <translation>Die Datei &apos;%1&apos; ist zu groß, um in den Speicher gelesen zu werden.</translation>
    </message>
    <message>
        <source>Could not create the memory file.</source>
        <translation>Die Speicherdatei konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The dokument
&apos;%1&apos;
could not be saved:

%2</source>
        <translation>Das Dokument
&apos;%1&apos;
konnte nicht gespeichert werden:

%2</translation>
    </message>
    <message>
        <source>Failed to save as UTF-8 encoded file.</source>
        <translation>Die Datei konnte nicht in UTF-8 gespeichert werden.</translation>
    </message>
    <message>
        <source>Password should contain more than one character.</source>
        <translation>Das Passwort muss mehr als ein Zeichen enthalten.</translation>
    </message>
    <message>
        <source>Password should not contain same character.</source>
        <translation>Das Passwort darf nicht nur aus demselben Zeichen bestehen.</translation>
    </message>
    <message>
        <source>Please enter no more than %1 characters.</source>
        <translation>Bitte geben Sie höchstens %1 Zeichen ein.</translation>
    </message>
    <message>
        <source>Error:
Code = 0x%1
Source = Line : %2; Char : %3
Error Description = %4
</source>
        <translation>Fehler:
Code = 0x%1
Quelle = Zeile: %2; Zeichen: %3
Fehlerbeschreibung = %4
</translation>
    </message>
    <message>
        <source>The archive &apos;%1&apos; could not be read or written: %2</source>
        <translation>Das Archiv &apos;%1&apos; konnte nicht gelesen oder geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The file
&apos;%1&apos;
is read-only and cannot be overwritten.

Do you want to save it under another name?</source>
        <translation>Die Datei
&apos;%1&apos;
ist schreibgeschützt und kann nicht überschrieben werden.

Möchten Sie sie unter einem anderen Namen speichern?</translation>
    </message>
    <message>
        <source>The member &apos;%1&apos; could not be read when the package was opened, and its stored bytes are not at hand: the package &apos;%2&apos; is not saved, so that nothing of it is lost.</source>
        <translation>Der Bestandteil &apos;%1&apos; konnte beim Öffnen des Pakets nicht gelesen werden, und seine gespeicherten Bytes liegen nicht vor: Das Paket &apos;%2&apos; wird nicht gespeichert, damit nichts davon verloren geht.</translation>
    </message>
    <message>
        <source>Highlight Mandatory Fields</source>
        <translation>Pflichtfelder hervorheben</translation>
    </message>
    <message>
        <source>Show Border Hover Color</source>
        <translation>Rahmenfarbe unter dem Mauszeiger</translation>
    </message>
    <message>
        <source>Highlight Fields</source>
        <translation>Felder hervorheben</translation>
    </message>
    <message>
        <source>Show Error Messages in Window</source>
        <translation>Fehlermeldungen im Fenster</translation>
    </message>
    <message>
        <source>Adjust To Page Width</source>
        <translation>An Seitenbreite anpassen</translation>
    </message>
    <message>
        <source>Fit To Page</source>
        <translation>Ganze Seite</translation>
    </message>
    <message>
        <source>Extra and Help</source>
        <translation>Extras und Hilfe</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>PXT Rerori Files (*.pxtp)|*.pxtp|All Files (*.*)|*.*||</source>
        <translation>PXT-Rerori-Dateien (*.pxtp)|*.pxtp|Alle Dateien (*.*)|*.*||</translation>
    </message>
    <message>
        <source>Paxtile Rerori Settings</source>
        <translation>Einstellungen von Paxtile Rerori</translation>
    </message>
    <message>
        <source>Instance %1 of %2    </source>
        <translation>Instanz %1 von %2    </translation>
    </message>
    <message>
        <source>Proxy server name cannot be empty.</source>
        <translation>Der Name des Proxyservers darf nicht leer sein.</translation>
    </message>
    <message>
        <source>Proxy server port cannot be zero.</source>
        <translation>Der Port des Proxyservers darf nicht null sein.</translation>
    </message>
    <message>
        <source>Page %1 of %2     </source>
        <translation>Seite %1 von %2     </translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Datensatz</translation>
    </message>
    <message>
        <source>Unable to open the file. 
The file name (including the full path) must not contain more than 100 characters.
Please rename the file accordingly.</source>
        <translation>Die Datei kann nicht geöffnet werden. 
Der Dateiname (samt vollständigem Pfad) darf höchstens 100 Zeichen lang sein.
Bitte benennen Sie die Datei entsprechend um.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; cannot be opened: %2</source>
        <translation>Die Datei &apos;%1&apos; kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The temporary folder of the form cannot be created: %1</source>
        <translation>Der temporäre Ordner des Formulars kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Unable to decrypt the file.</source>
        <translation>Die Datei kann nicht entschlüsselt werden.</translation>
    </message>
    <message>
        <source>Either decompression failed or decryption failed because of the wrong password.</source>
        <translation>Entweder ist das Entpacken fehlgeschlagen oder die Entschlüsselung wegen eines falschen Passworts.</translation>
    </message>
    <message>
        <source>Form is not found in the package file.</source>
        <translation>Im Paket wurde kein Formular gefunden.</translation>
    </message>
    <message>
        <source>The form package cannot be opened. 
Please make sure that you use the latest version of the Paxtile Rerori.
 It can be downloaded for free at %1</source>
        <translation>Das Formularpaket kann nicht geöffnet werden. 
Bitte stellen Sie sicher, dass Sie die neueste Version von Paxtile Rerori verwenden.
 Sie kann kostenlos von %1 heruntergeladen werden.</translation>
    </message>
    <message>
        <source>The form package %1 cannot be opened: its form, of version 2.4 or 2.5, reads its title and parameters from the member info.xml, which the package does not hold. Please ask whoever made the package to add info.xml.</source>
        <translation>Das Formularpaket %1 kann nicht geöffnet werden: Sein Formular der Version 2.4 oder 2.5 liest seinen Titel und seine Parameter aus dem Bestandteil info.xml, den das Paket nicht enthält. Bitten Sie den Ersteller des Pakets, info.xml hinzuzufügen.</translation>
    </message>
    <message>
        <source>Unable to open the package file %1, not a valid file</source>
        <translation>Die Paketdatei %1 kann nicht geöffnet werden, sie ist keine gültige Datei</translation>
    </message>
    <message>
        <source>Either the datafile %1 format is not valid or an incorrect password was entered</source>
        <translation>Entweder ist das Format der Datendatei %1 ungültig oder es wurde ein falsches Passwort eingegeben</translation>
    </message>
    <message>
        <source>Unexpected exception while opening the pxtp file.</source>
        <translation>Unerwarteter Fehler beim Öffnen der pxtp-Datei.</translation>
    </message>
    <message>
        <source>Passwords are not identical !</source>
        <translation>Die Passwörter stimmen nicht überein!</translation>
    </message>
    <message>
        <source>The password holds characters outside the Western European character set (code page 1252), in which packages keep their passwords. Please choose another password.</source>
        <translation>Das Passwort enthält Zeichen außerhalb des westeuropäischen Zeichensatzes (Codepage 1252), in dem Pakete ihre Passwörter speichern. Bitte wählen Sie ein anderes Passwort.</translation>
    </message>
    <message>
        <source>Do you want to save the changes done to the form?</source>
        <translation>Möchten Sie die Änderungen am Formular speichern?</translation>
    </message>
    <message>
        <source>Do you want to save this empty instance?</source>
        <translation>Möchten Sie diese leere Instanz speichern?</translation>
    </message>
    <message>
        <source>The file %1 is not found in the disk.</source>
        <translation>Die Datei %1 wurde auf dem Datenträger nicht gefunden.</translation>
    </message>
    <message>
        <source>The name &apos;%1&apos; would leave the folder of the package: the package &apos;%2&apos; is not saved.</source>
        <translation>Der Name &apos;%1&apos; würde aus dem Ordner des Pakets herausführen: Das Paket &apos;%2&apos; wird nicht gespeichert.</translation>
    </message>
    <message>
        <source>Data XML File(*.xml)|*.xml||</source>
        <translation>XML-Datendatei (*.xml)|*.xml||</translation>
    </message>
    <message>
        <source>Select data XML file</source>
        <translation>XML-Datendatei auswählen</translation>
    </message>
    <message>
        <source>Do you really want to delete the current instance?</source>
        <translation>Möchten Sie die aktuelle Instanz wirklich löschen?</translation>
    </message>
    <message>
        <source>Clear instance will clear the contents in each control. Do you really want to proceed with this operation?</source>
        <translation>Beim Leeren der Instanz wird der Inhalt aller Steuerelemente gelöscht. Möchten Sie wirklich fortfahren?</translation>
    </message>
    <message>
        <source>Do you really want to discard the changes?</source>
        <translation>Möchten Sie die Änderungen wirklich verwerfen?</translation>
    </message>
    <message>
        <source>The key %1 is already held by instance %2.</source>
        <translation>Der Schlüssel %1 gehört bereits der Instanz %2.</translation>
    </message>
    <message>
        <source>The import replaces all %1 instances of this form, with their attachments, by those of the data file. Do you want to import it?</source>
        <translation>Der Import ersetzt alle %1 Instanzen dieses Formulars mit ihren Anhängen durch die der Datendatei. Möchten Sie sie importieren?</translation>
    </message>
    <message>
        <source>These members of the package cannot be read; they are kept in the package as they are:
%1</source>
        <translation>Diese Bestandteile des Pakets können nicht gelesen werden; sie bleiben unverändert im Paket:
%1</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: reading it takes longer than the program allows for opening a form.</source>
        <translation>Das Paket &apos;%1&apos; wird nicht geöffnet: Es zu lesen dauert länger, als das Programm für das Öffnen eines Formulars zulässt.</translation>
    </message>
    <message>
        <source>The package is not saved: its data would be larger than the program reads back when it opens the package (settings %1 and %2). The package on disk stays as it was.</source>
        <translation>Das Paket wird nicht gespeichert: Seine Daten wären größer, als das Programm beim Öffnen des Pakets wieder einliest (Einstellungen %1 und %2). Das Paket auf dem Datenträger bleibt, wie es war.</translation>
    </message>
    <message>
        <source>The records of this package (&apos;%1&apos;) take %2 MiB, more than the program reads: a member of a package may take %3 MiB (setting %4), the data of a form %5 MiB (setting %6).</source>
        <translation>Die Datensätze dieses Pakets (&apos;%1&apos;) umfassen %2 MiB, mehr als das Programm liest: Ein Bestandteil eines Pakets darf %3 MiB umfassen (Einstellung %4), die Daten eines Formulars %5 MiB (Einstellung %6).</translation>
    </message>
    <message>
        <source>The records of this package (&apos;%1&apos;) were not read: the form opens without them. So that they stay as they are, the package cannot be saved; what you type here is not kept.</source>
        <translation>Die Datensätze dieses Pakets (&apos;%1&apos;) wurden nicht gelesen: Das Formular öffnet sich ohne sie. Damit sie erhalten bleiben, kann das Paket nicht gespeichert werden; was Sie hier eingeben, wird nicht behalten.</translation>
    </message>
    <message>
        <source>The package is not saved: its records (&apos;%1&apos;) were not read when it was opened, and a save would replace them with the records shown. The package on disk stays as it was.</source>
        <translation>Das Paket wird nicht gespeichert: Seine Datensätze (&apos;%1&apos;) wurden beim Öffnen nicht gelesen, und ein Speichern würde sie durch die angezeigten Datensätze ersetzen. Das Paket auf dem Datenträger bleibt, wie es war.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: unpacked, its members would take more than %2 MiB of memory (setting %3).</source>
        <translation>Das Paket &apos;%1&apos; wird nicht geöffnet: Entpackt würden seine Bestandteile mehr als %2 MiB Speicher belegen (Einstellung %3).</translation>
    </message>
    <message>
        <source>Unpacked, its members would take more memory than a package may (setting %1).</source>
        <translation>Entpackt würden seine Bestandteile mehr Speicher belegen, als ein Paket darf (Einstellung %1).</translation>
    </message>
    <message>
        <source>Not taken: the value the form&apos;s scripts gave &apos;%2&apos; would make this form&apos;s values, as the scripts see them, longer than %1 KB together; it keeps what it held.</source>
        <translation>Nicht übernommen: Der Wert, den die Skripte des Formulars &apos;%2&apos; gegeben haben, würde die Werte dieses Formulars, wie die Skripte sie sehen, zusammen länger als %1 KB machen; es behält seinen bisherigen Wert.</translation>
    </message>
    <message>
        <source>The layout &apos;%1&apos; is not shown, nor any other layout that does not fit: the form&apos;s documents would be larger than the program allows (settings %2 and %3).</source>
        <translation>Das Layout &apos;%1&apos; wird nicht angezeigt, ebenso wenig jedes andere Layout, das nicht mehr hineinpasst: Die Dokumente des Formulars wären größer, als das Programm zulässt (Einstellungen %2 und %3).</translation>
    </message>
    <message>
        <source>The page &apos;%1&apos; has more controls than the program makes: only the first %2 are shown (setting %3).</source>
        <translation>Die Seite &apos;%1&apos; hat mehr Steuerelemente, als das Programm anlegt: Nur die ersten %2 werden angezeigt (Einstellung %3).</translation>
    </message>
    <message>
        <source>Making the controls of the page &apos;%1&apos; took longer than showing a page may take: only the first %2 are shown.</source>
        <translation>Das Anlegen der Steuerelemente der Seite &apos;%1&apos; dauerte länger, als das Anzeigen einer Seite dauern darf: Nur die ersten %2 werden angezeigt.</translation>
    </message>
    <message>
        <source>Drawing the layout &apos;%1&apos; of the page &apos;%2&apos; takes %3 ms: the page is slow to show.</source>
        <translation>Das Zeichnen des Layouts &apos;%1&apos; der Seite &apos;%2&apos; dauert %3 ms: Die Seite wird langsam angezeigt.</translation>
    </message>
    <message>
        <source>Drawing the control &apos;%1&apos; of the page &apos;%2&apos; takes %3 ms: the page is slow to show.</source>
        <translation>Das Zeichnen des Steuerelements &apos;%1&apos; der Seite &apos;%2&apos; dauert %3 ms: Die Seite wird langsam angezeigt.</translation>
    </message>
    <message>
        <source>Drawing the layout &apos;%1&apos; of the page &apos;%2&apos; took longer than drawing a page may take: what did not fit in the time is left out.</source>
        <translation>Das Zeichnen des Layouts &apos;%1&apos; der Seite &apos;%2&apos; dauerte länger, als das Zeichnen einer Seite dauern darf: Was nicht in die Zeit passte, wird weggelassen.</translation>
    </message>
    <message>
        <source>Drawing the page &apos;%1&apos; took longer than drawing a page may take, spread over its %2 layouts and %3 controls: what did not fit in the time is left out.</source>
        <translation>Das Zeichnen der Seite &apos;%1&apos; dauerte länger, als das Zeichnen einer Seite dauern darf, verteilt auf ihre %2 Layouts und %3 Steuerelemente: Was nicht in die Zeit passte, wird weggelassen.</translation>
    </message>
    <message>
        <source>Creating the Stream object failed</source>
        <translation>Das Datenstrom-Objekt konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>A selection is required!</source>
        <translation>Bitte treffen Sie eine Auswahl!</translation>
    </message>
    <message>
        <source>The target &quot;%1&quot; is not opened: a form opens only web addresses (http, https), mail addresses and members of its package.</source>
        <translation>Das Ziel &quot;%1&quot; wird nicht geöffnet: Ein Formular öffnet nur Webadressen (http, https), E-Mail-Adressen und Bestandteile seines Pakets.</translation>
    </message>
    <message>
        <source>The package member &quot;%1&quot; is not opened: its type (%2) is no document or picture.</source>
        <translation>Der Paketbestandteil &quot;%1&quot; wird nicht geöffnet: Sein Typ (%2) ist weder Dokument noch Bild.</translation>
    </message>
    <message>
        <source>This is a mandatory field.  </source>
        <translation>Dies ist ein Pflichtfeld.  </translation>
    </message>
    <message>
        <source>Unable to load mail system support.</source>
        <translation>Die Unterstützung des E-Mail-Systems kann nicht geladen werden.</translation>
    </message>
    <message>
        <source>Send Mail failed to send message.</source>
        <translation>Die Nachricht konnte nicht gesendet werden.</translation>
    </message>
    <message>
        <source>The mail&apos;s subject and text were too long to hand to the mail program and have been shortened.</source>
        <translation>Betreff und Text der E-Mail waren zu lang, um sie dem E-Mail-Programm zu übergeben, und wurden gekürzt.</translation>
    </message>
    <message>
        <source>The attachment %1 is not found in the disk, so the mail will not be sent.</source>
        <translation>Der Anhang %1 wurde auf dem Datenträger nicht gefunden, daher wird die E-Mail nicht gesendet.</translation>
    </message>
    <message>
        <source>The form package does not permit this action.</source>
        <translation>Das Formularpaket erlaubt diese Aktion nicht.</translation>
    </message>
    <message>
        <source>The current form has been modified.
Do you want to save the changes and upload it?</source>
        <translation>Das aktuelle Formular wurde geändert.
Möchten Sie die Änderungen speichern und es hochladen?</translation>
    </message>
    <message>
        <source>Do you want to save the current instance?</source>
        <translation>Möchten Sie die aktuelle Instanz speichern?</translation>
    </message>
    <message>
        <source>The string should not have more than %1 characters.</source>
        <translation>Der Text darf höchstens %1 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>The string should have at least %1 characters.</source>
        <translation>Der Text muss mindestens %1 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>The number should not be more than %1</source>
        <translation>Die Zahl darf nicht größer als %1 sein</translation>
    </message>
    <message>
        <source>The number should not be less than %1</source>
        <translation>Die Zahl darf nicht kleiner als %1 sein</translation>
    </message>
    <message>
        <source>Please enter a valid number.</source>
        <translation>Bitte geben Sie eine gültige Zahl ein.</translation>
    </message>
    <message>
        <source>Too many digits. The number of digits should not be greater than %1.</source>
        <translation>Zu viele Ziffern. Die Zahl darf höchstens %1 Ziffern haben.</translation>
    </message>
    <message>
        <source>The date should be in %1 format (e.g. %2)</source>
        <translation>Das Datum muss im Format %1 angegeben werden (z. B. %2)</translation>
    </message>
    <message>
        <source>12.03.2022 12:59:00</source>
        <translation>12.03.2022 12:59:00</translation>
    </message>
    <message>
        <source>Please enter instance between 1 and %1 for printing.</source>
        <translation>Bitte geben Sie für den Druck eine Instanz zwischen 1 und %1 an.</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>on %1</source>
        <translation>auf %1</translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation>Seite %1</translation>
    </message>
    <message>
        <source>Failed to start the print job.</source>
        <translation>Der Druckauftrag konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: a print writes the new file beside it first, so that a cancelled print leaves the old file whole, and the folder %2 does not let you make a file in it.
Print to a file in a folder you may write in.</source>
        <translation>Die PDF-Datei %1 wurde nicht geschrieben: Ein Druck schreibt die neue Datei zuerst daneben, damit ein abgebrochener Druck die alte Datei unversehrt lässt, und im Ordner %2 dürfen Sie keine Datei anlegen.
Drucken Sie in eine Datei in einem Ordner, in den Sie schreiben dürfen.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: it is a link to a file that does not exist, and a print does not follow such a link.
Print to the file itself.</source>
        <translation>Die PDF-Datei %1 wurde nicht geschrieben: Sie ist eine Verknüpfung auf eine Datei, die es nicht gibt, und ein Druck folgt einer solchen Verknüpfung nicht.
Drucken Sie in die Datei selbst.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: %2</source>
        <translation>Die PDF-Datei %1 wurde nicht geschrieben: %2</translation>
    </message>
    <message>
        <source>Please enter a number of copies between 1 and %1.</source>
        <translation>Bitte geben Sie eine Anzahl Exemplare zwischen 1 und %1 an.</translation>
    </message>
    <message>
        <source>The desired printer could not be chosen.</source>
        <translation>Der gewünschte Drucker konnte nicht ausgewählt werden.</translation>
    </message>
    <message>
        <source>The URL where form has to be uploaded is empty. Please enter proper URL.</source>
        <translation>Die Adresse, an die das Formular hochgeladen werden soll, ist leer. Bitte geben Sie eine gültige Adresse an.</translation>
    </message>
    <message>
        <source>File could not be uploaded because of the timeout.</source>
        <translation>Die Datei konnte wegen einer Zeitüberschreitung nicht hochgeladen werden.</translation>
    </message>
    <message>
        <source>Internet session could not be opened.</source>
        <translation>Die Internetsitzung konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Unable to connect to:
&quot;%1&quot;. </source>
        <translation>Keine Verbindung möglich zu:
&quot;%1&quot;. </translation>
    </message>
    <message>
        <source>Server busy.
Paxtile Rerori is having trouble connecting to server at this time. Please try again later.</source>
        <translation>Server ausgelastet.
Paxtile Rerori kann zurzeit keine Verbindung zum Server herstellen. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Failed to upload %1 file.</source>
        <translation>Die Datei %1 konnte nicht hochgeladen werden.</translation>
    </message>
    <message>
        <source>VEK server does not respond.
Error message: &apos;%1&apos;</source>
        <translation>Der VEK-Server antwortet nicht.
Fehlermeldung: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The form server %1 is reached over plain http: the form package travels unencrypted and the server cannot be verified.
Do you want to upload it anyway?</source>
        <translation>Der Formularserver %1 wird über unverschlüsseltes http erreicht: Das Formularpaket wird unverschlüsselt übertragen und der Server kann nicht überprüft werden.
Möchten Sie es trotzdem hochladen?</translation>
    </message>
    <message>
        <source>The form package is not uploaded to &quot;%1&quot;: a form package is uploaded only over https or http.</source>
        <translation>Das Formularpaket wird nicht an &quot;%1&quot; hochgeladen: Ein Formularpaket wird nur über https oder http hochgeladen.</translation>
    </message>
    <message>
        <source>The certificate of the server %1 was not accepted, so nothing was sent.
%2</source>
        <translation>Das Zertifikat des Servers %1 wurde nicht akzeptiert, daher wurde nichts gesendet.
%2</translation>
    </message>
    <message>
        <source>No secure connection to the server %1 could be made, so nothing was sent.
%2</source>
        <translation>Es konnte keine sichere Verbindung zum Server %1 hergestellt werden, daher wurde nichts gesendet.
%2</translation>
    </message>
    <message>
        <source>The server answered with the address &quot;%1&quot;, which is not opened: only http and https addresses are.</source>
        <translation>Der Server antwortete mit der Adresse &quot;%1&quot;, die nicht geöffnet wird: Nur http- und https-Adressen werden geöffnet.</translation>
    </message>
    <message>
        <source>The copy of the form package for the upload could not be made: %1</source>
        <translation>Die Kopie des Formularpakets für das Hochladen konnte nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>HTTP Error : The request has timed out.
</source>
        <translation>HTTP-Fehler: Zeitüberschreitung der Anfrage.
</translation>
    </message>
    <message>
        <source>HTTP Error : An internal error has occurred.
</source>
        <translation>HTTP-Fehler: Ein interner Fehler ist aufgetreten.
</translation>
    </message>
    <message>
        <source>HTTP Error : The URL is invalid.
</source>
        <translation>HTTP-Fehler: Die Adresse ist ungültig.
</translation>
    </message>
    <message>
        <source>HTTP Error : The URL scheme could not be recognized or is not supported.
</source>
        <translation>HTTP-Fehler: Das Schema der Adresse wurde nicht erkannt oder wird nicht unterstützt.
</translation>
    </message>
    <message>
        <source>HTTP Error : The server name could not be resolved.</source>
        <translation>HTTP-Fehler: Der Servername konnte nicht aufgelöst werden.</translation>
    </message>
    <message>
        <source>HTTP Error : The attempt to connect to the server failed.</source>
        <translation>HTTP-Fehler: Der Verbindungsversuch zum Server ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>HTTP Error : The connection with the server has been terminated.</source>
        <translation>HTTP-Fehler: Die Verbindung zum Server wurde beendet.</translation>
    </message>
    <message>
        <source>HTTP Error : The connection with the server has been reset.</source>
        <translation>HTTP-Fehler: Die Verbindung zum Server wurde zurückgesetzt.</translation>
    </message>
    <message>
        <source>HTTP Error : The request to the proxy was invalid.</source>
        <translation>HTTP-Fehler: Die Anfrage an den Proxy war ungültig.</translation>
    </message>
    <message>
        <source>HTTP Error : Unknown Error</source>
        <translation>HTTP-Fehler: Unbekannter Fehler</translation>
    </message>
    <message>
        <source>The installed program version is up to date.</source>
        <translation>Die installierte Programmversion ist aktuell.</translation>
    </message>
    <message>
        <source>An improved program version is available! Click update button to enter download section.</source>
        <translation>Eine verbesserte Programmversion ist verfügbar! Klicken Sie auf „Aktualisieren“, um zum Download-Bereich zu gelangen.</translation>
    </message>
    <message>
        <source>The program information could not be retrieved.</source>
        <translation>Die Programminformationen konnten nicht abgerufen werden.</translation>
    </message>
    <message>
        <source>Opening the Orvane download page in web browser. 
Please close the application before installing the new version.</source>
        <translation>Die Download-Seite von Orvane wird im Webbrowser geöffnet. 
Bitte schließen Sie das Programm, bevor Sie die neue Version installieren.</translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>Looking for the program information...</source>
        <translation>Programminformationen werden gesucht...</translation>
    </message>
    <message>
        <source>Size(KB)</source>
        <translation>Größe (KB)</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Anhänge</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>All types of files can be added as attachment.</source>
        <translation>Alle Dateitypen können als Anhang hinzugefügt werden.</translation>
    </message>
    <message>
        <source>No more than %1 attachments are allowed.</source>
        <translation>Höchstens %1 Anhänge sind erlaubt.</translation>
    </message>
    <message>
        <source>An attached file must not be over %1 KB in size.</source>
        <translation>Eine angehängte Datei darf nicht größer als %1 KB sein.</translation>
    </message>
    <message>
        <source>Attachments with the extension %1 are not allowed.</source>
        <translation>Anhänge mit der Endung %1 sind nicht erlaubt.</translation>
    </message>
    <message>
        <source>Only attachments with extensions %1 are allowed.</source>
        <translation>Nur Anhänge mit den Endungen %1 sind erlaubt.</translation>
    </message>
    <message>
        <source>All Files (*.*)|*.*||</source>
        <translation>Alle Dateien (*.*)|*.*||</translation>
    </message>
    <message>
        <source>The attachment&apos;s file name contains characters which cant be handled by the PXT server.
Please rename the file before adding it.</source>
        <translation>Der Dateiname des Anhangs enthält Zeichen, die der PXT-Server nicht verarbeiten kann.
Bitte benennen Sie die Datei um, bevor Sie sie hinzufügen.</translation>
    </message>
    <message>
        <source>%1 is not a valid attachment file.</source>
        <translation>%1 ist keine gültige Anhangdatei.</translation>
    </message>
    <message>
        <source>The attachment file size should not exceed %1KB.</source>
        <translation>Die Größe der Anhangdatei darf %1 KB nicht überschreiten.</translation>
    </message>
    <message>
        <source>Cannot add a new attachment. Maximum attachments allowed is %1 which the form already has.</source>
        <translation>Es kann kein weiterer Anhang hinzugefügt werden. Das Formular hat bereits die erlaubte Höchstzahl von %1 Anhängen.</translation>
    </message>
    <message>
        <source>Do you really want to delete the attachment file %1?</source>
        <translation>Möchten Sie die Anhangdatei %1 wirklich löschen?</translation>
    </message>
    <message>
        <source>Select folder for download</source>
        <translation>Zielordner für das Herunterladen wählen</translation>
    </message>
    <message>
        <source>The selected file is already attached to the form.</source>
        <translation>Die gewählte Datei ist dem Formular bereits angehängt.</translation>
    </message>
    <message>
        <source>Copying the file &quot;%1&quot; to &quot;%2&quot; failed.</source>
        <translation>Das Kopieren der Datei &quot;%1&quot; nach &quot;%2&quot; ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Download completed successfully.</source>
        <translation>Das Herunterladen wurde erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; already exists.
 Do you want to overwrite it?</source>
        <translation>Die Datei &apos;%1&apos; ist bereits vorhanden.
 Möchten Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>These files could not be exported:
%1</source>
        <translation>Diese Dateien konnten nicht exportiert werden:
%1</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is larger than %2 MiB and cannot be attached.</source>
        <translation>Die Datei &apos;%1&apos; ist größer als %2 MiB und kann nicht angehängt werden.</translation>
    </message>
    <message>
        <source>The attachment name &apos;%1&apos; cannot be used as a file name.</source>
        <translation>Der Anhangname &apos;%1&apos; kann nicht als Dateiname verwendet werden.</translation>
    </message>
    <message>
        <source>Speech output is off: the speech service (speech-dispatcher) could not be reached.</source>
        <translation>Die Sprachausgabe ist aus: Der Sprachdienst (speech-dispatcher) war nicht erreichbar.</translation>
    </message>
    <message>
        <source>Speech output failed: the speech service (speech-dispatcher) stopped answering.</source>
        <translation>Die Sprachausgabe ist fehlgeschlagen: Der Sprachdienst (speech-dispatcher) antwortet nicht mehr.</translation>
    </message>
    <message>
        <source>About to print page %1
Printer: %2
Tray: %3

Press OK to continue.</source>
        <translation>Seite %1 wird gedruckt
Drucker: %2
Schacht: %3

Klicken Sie auf OK, um fortzufahren.</translation>
    </message>
    <message>
        <source>Form package validity expired.</source>
        <translation>Die Gültigkeit des Formularpakets ist abgelaufen.</translation>
    </message>
    <message>
        <source>The print job %1 was not run: the package %2 does not permit print jobs from outside.</source>
        <translation>Der Druckauftrag %1 wurde nicht ausgeführt: Das Paket %2 erlaubt keine Druckaufträge von außen.</translation>
    </message>
    <message>
        <source>The print job %1 was not run: the package %2 was not opened for it.</source>
        <translation>Der Druckauftrag %1 wurde nicht ausgeführt: Das Paket %2 wurde dafür nicht geöffnet.</translation>
    </message>
    <message>
        <source>the file or folder does not exist</source>
        <translation>die Datei oder der Ordner existiert nicht</translation>
    </message>
    <message>
        <source>access is denied</source>
        <translation>der Zugriff wird verweigert</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>es ist ein Ordner</translation>
    </message>
    <message>
        <source>a part of the path is not a folder</source>
        <translation>ein Teil des Pfades ist kein Ordner</translation>
    </message>
    <message>
        <source>the path leads through too many links</source>
        <translation>der Pfad führt über zu viele Verknüpfungen</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>der Name ist zu lang</translation>
    </message>
    <message>
        <source>too many files are open</source>
        <translation>zu viele Dateien sind geöffnet</translation>
    </message>
    <message>
        <source>there is not enough memory</source>
        <translation>es ist nicht genug Speicher vorhanden</translation>
    </message>
    <message>
        <source>the disk could not be read or written</source>
        <translation>der Datenträger konnte nicht gelesen oder beschrieben werden</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>the disk can only be read</source>
        <translation>der Datenträger ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the file exists already</source>
        <translation>die Datei existiert bereits</translation>
    </message>
    <message>
        <source>the file is in use</source>
        <translation>die Datei wird gerade verwendet</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Unknown option: %1
The options the program knows are listed by tessilo --help.</source>
        <translation>Unbekannte Option: %1
Die Optionen, die das Programm kennt, nennt tessilo --help.</translation>
    </message>
    <message>
        <source>The package %1 was not opened: the program already running did not take it in time.
Start the program with the package again once its window answers.</source>
        <translation>Das Paket %1 wurde nicht geöffnet: Das schon laufende Programm hat es nicht rechtzeitig übernommen.
Starten Sie das Programm mit dem Paket erneut, sobald sein Fenster antwortet.</translation>
    </message>
    <message>
        <source>PNG File(*.png)|*.png|Tiff File(*.tiff)|*.tiff||</source>
        <translation>PNG-Datei (*.png)|*.png|TIFF-Datei (*.tiff)|*.tiff||</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>Print Job Settings</source>
        <translation>Druckauftragseinstellungen</translation>
    </message>
    <message>
        <source>The file %1 is already found in the disk, do you want to overwrite this?</source>
        <translation>Die Datei %1 ist auf dem Datenträger bereits vorhanden. Möchten Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>The scale is not valid.
Allowed characters: + - . 0123456789</source>
        <translation>Die Skalierung ist ungültig.
Erlaubte Zeichen: + - . 0123456789</translation>
    </message>
    <message>
        <source>The scale is not valid.
Allowed values are between -75 and 400.</source>
        <translation>Die Skalierung ist ungültig.
Erlaubt sind Werte zwischen -75 und 400.</translation>
    </message>
    <message>
        <source>No update server is configured. Its https:// address is set as &quot;Update\Server&quot; in the section [Configurations] of the settings file %1.</source>
        <translation>Es ist kein Aktualisierungsserver eingerichtet. Seine https://-Adresse wird als „Update\Server“ im Abschnitt [Configurations] der Einstellungsdatei %1 eingetragen.</translation>
    </message>
    <message>
        <source>The update server %1 is not asked: only https:// servers are asked for updates. Its address is set as &quot;Update\Server&quot; in the section [Configurations] of the settings file %2.</source>
        <translation>Der Aktualisierungsserver %1 wird nicht gefragt: Nur https://-Server werden nach Aktualisierungen gefragt. Seine Adresse wird als „Update\Server“ im Abschnitt [Configurations] der Einstellungsdatei %2 eingetragen.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>%1, line %2: the layout document &apos;%3&apos; is not in the package.</source>
        <translation>%1, Zeile %2: Das Layoutdokument &apos;%3&apos; ist nicht im Paket.</translation>
    </message>
    <message>
        <source>%1, line %2: the binding names the element &apos;%3&apos; of the dataset &apos;%4&apos;, which the data model does not have.</source>
        <translation>%1, Zeile %2: Die Bindung nennt das Element &apos;%3&apos; des Datensatzes &apos;%4&apos;, das das Datenmodell nicht hat.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition compares the element &apos;%3&apos;, which the data model does not have.</source>
        <translation>%1, Zeile %2: Die Bedingung vergleicht das Element &apos;%3&apos;, das das Datenmodell nicht hat.</translation>
    </message>
    <message>
        <source>(and %1 more of this kind, not listed)</source>
        <translation>(und %1 weitere dieser Art, nicht aufgeführt)</translation>
    </message>
    <message>
        <source>%1, line %2: the default of &apos;%3&apos; begins with &apos;=&apos;, but without type=&quot;script&quot; it is a value, not a script: the field shows it as written. Write %4.</source>
        <translation>%1, Zeile %2: der Vorgabewert von &apos;%3&apos; beginnt mit &apos;=&apos;, ist aber ohne type=&quot;script&quot; ein Wert und kein Skript: das Feld zeigt ihn, wie er geschrieben ist. Schreiben Sie %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the default &apos;%3&apos; of the number element &apos;%4&apos; is no number as the data document writes numbers: the field shows it, but the calculations read the element as empty. Write &apos;%5&apos;.</source>
        <translation>%1, Zeile %2: der Vorgabewert &apos;%3&apos; des Zahlelements &apos;%4&apos; ist keine Zahl, wie das Datendokument Zahlen schreibt: das Feld zeigt ihn, aber die Berechnungen lesen das Element als leer. Schreiben Sie &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the default &apos;%3&apos; of the date element &apos;%4&apos; is no date: every new record shows it as invalid text. Write SysDate for the day the record is made, or a date day first, such as 03.08.2026.</source>
        <translation>%1, Zeile %2: der Vorgabewert &apos;%3&apos; des Datumselements &apos;%4&apos; ist kein Datum: jeder neue Datensatz zeigt ihn als ungültigen Text. Schreiben Sie SysDate für den Tag, an dem der Datensatz angelegt wird, oder ein Datum mit dem Tag zuerst, etwa 03.08.2026.</translation>
    </message>
    <message>
        <source>%1, line %2: the script &apos;%3&apos; does not run when the package opens, since its id does not begin with &apos;init:&apos;, yet the form&apos;s scripts call its function &apos;%4&apos;. Write id=&quot;%5&quot;.</source>
        <translation>%1, Zeile %2: das Skript &apos;%3&apos; läuft beim Öffnen des Pakets nicht, da seine id nicht mit &apos;init:&apos; beginnt, doch die Skripte des Formulars rufen seine Funktion &apos;%4&apos; auf. Schreiben Sie id=&quot;%5&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: the text of the script &apos;%3&apos; stands outside &lt;body&gt;, where the program does not read it: none of its functions is defined. Write %4.</source>
        <translation>%1, Zeile %2: der Text des Skripts &apos;%3&apos; steht außerhalb von &lt;body&gt;, wo das Programm ihn nicht liest: keine seiner Funktionen ist definiert. Schreiben Sie %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the script calls %3(), which no script of the form defines (in the &lt;body&gt; of an &apos;init:&apos; script) and the program does not give: it fails with &quot;%3 is not defined&quot;.</source>
        <translation>%1, Zeile %2: das Skript ruft %3() auf, das kein Skript des Formulars definiert (im &lt;body&gt; eines &apos;init:&apos;-Skripts) und das Programm nicht bereitstellt: es scheitert mit &quot;%3 is not defined&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: $%3.%4(...) calls a function of the element, which has none, and fails with &quot;%4 is not a function&quot;. Write %5.</source>
        <translation>%1, Zeile %2: $%3.%4(...) ruft eine Funktion des Elements auf, das keine hat, und scheitert mit &quot;%4 is not a function&quot;. Schreiben Sie %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition compares the box &apos;%3&apos; with &apos;%4&apos;, which it never holds (a box holds true or false, in small letters): the condition is never met. Write &apos;%5&apos;.</source>
        <translation>%1, Zeile %2: die Bedingung vergleicht das Kästchen &apos;%3&apos; mit &apos;%4&apos;, das es nie enthält (ein Kästchen enthält true oder false, kleingeschrieben): die Bedingung ist nie erfüllt. Schreiben Sie &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the script writes &apos;%3&apos; with a decimal comma, which a script reads as two numbers of which only the last counts. Write &apos;%4&apos;.</source>
        <translation>%1, Zeile %2: das Skript schreibt &apos;%3&apos; mit einem Dezimalkomma, das ein Skript als zwei Zahlen liest, von denen nur die letzte zählt. Schreiben Sie &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the script compares the box &apos;%3&apos; with a text (%4), but a box is true or false in a script, never a text: the comparison comes out the same whatever the box holds. Write %5.</source>
        <translation>%1, Zeile %2: das Skript vergleicht das Kästchen &apos;%3&apos; mit einem Text (%4), aber ein Kästchen ist in einem Skript true oder false, nie ein Text: der Vergleich geht gleich aus, was das Kästchen auch enthält. Schreiben Sie %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the path &apos;%3&apos; names no element (the element&apos;s name follows &apos;@&apos;). Write &apos;%4&apos;.</source>
        <translation>%1, Zeile %2: der Pfad &apos;%3&apos; nennt kein Element (der Name des Elements folgt auf &apos;@&apos;). Schreiben Sie &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the mask &apos;%3&apos; writes the minutes (mm) where the month is MM. Write &apos;%4&apos;.</source>
        <translation>%1, Zeile %2: die Maske &apos;%3&apos; schreibt die Minuten (mm), wo der Monat MM ist. Schreiben Sie &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition has no enabled=&quot;true&quot;, so it is off and counts as met whatever the data. Write enabled=&quot;true&quot;.</source>
        <translation>%1, Zeile %2: die Bedingung hat kein enabled=&quot;true&quot;, ist also aus und gilt unabhängig von den Daten als erfüllt. Schreiben Sie enabled=&quot;true&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; is bound to no element, so it draws nothing. Write %4.</source>
        <translation>%1, Zeile %2: der Strichcode &apos;%3&apos; ist an kein Element gebunden und zeichnet daher nichts. Schreiben Sie %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the binding is written %3, which this form does not read; this form writes %4.</source>
        <translation>%1, Zeile %2: die Bindung ist als %3 geschrieben, was dieses Formular nicht liest; dieses Formular schreibt %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the data element &apos;%3&apos; holds &lt;%4&gt;, which the form does not read; it is ignored.</source>
        <translation>%1, Zeile %2: Das Datenelement &apos;%3&apos; enthält &lt;%4&gt;, das das Formular nicht liest; es wird übergangen.</translation>
    </message>
    <message>
        <source>Some pages took longer to draw than a page may take: what did not fit in its time is left out of the output.</source>
        <translation>Einige Seiten brauchten zum Zeichnen länger, als eine Seite darf: was nicht in ihre Zeit passte, fehlt in der Ausgabe.</translation>
    </message>
    <message>
        <source>Saving the pages as images</source>
        <translation>Die Seiten werden als Bilder gespeichert</translation>
    </message>
    <message>
        <source>The form&apos;s layout holds more than its budget allows (elements, path points, picture pixels or picture conversion time): what did not fit is left out.</source>
        <translation>Das Layout des Formulars enthält mehr, als sein Budget erlaubt (Elemente, Pfadpunkte, Bildpunkte oder Zeit für Bildumwandlungen): was nicht hineinpasste, wird weggelassen.</translation>
    </message>
    <message>
        <source>The form&apos;s pictures hold more than %1 million pixels, its budget (setting %2): the pictures past it show their placeholders.</source>
        <translation>Die Bilder des Formulars enthalten mehr als %1 Millionen Bildpunkte, sein Budget (Einstellung %2): die Bilder darüber hinaus zeigen ihre Platzhalter.</translation>
    </message>
    <message>
        <source>A picture of the form takes more to decode than a picture may (time, memory or progressive scans), or is wider or higher than 65535 pixels: it is left out.</source>
        <translation>Ein Bild des Formulars braucht zum Dekodieren mehr, als ein Bild darf (Zeit, Speicher oder progressive Scans), oder ist breiter oder höher als 65535 Pixel: es wird weggelassen.</translation>
    </message>
    <message>
        <source>A picture of the form has %1 x %2 pixels, more than the %3 million a picture may have (setting %4): it is left out.</source>
        <translation>Ein Bild des Formulars hat %1 x %2 Pixel, mehr als die %3 Millionen, die ein Bild haben darf (Einstellung %4): es wird weggelassen.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is left out: it is not a picture this program reads.</source>
        <translation>Das Bild &apos;%1&apos; wird weggelassen: es ist kein Bild, das dieses Programm liest.</translation>
    </message>
    <message>
        <source>A picture of the form cannot be decoded (it is damaged, or of a kind or depth the program does not read): it is left out.</source>
        <translation>Ein Bild des Formulars kann nicht dekodiert werden (es ist beschädigt oder von einer Art oder Tiefe, die das Programm nicht liest): es wird weggelassen.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is left out: its member holds %2 MB, far more than a picture of %3 x %4 pixels can use (16 bytes a pixel and %5 MiB besides, setting %6).</source>
        <translation>Das Bild &apos;%1&apos; wird weggelassen: sein Bestandteil im Paket enthält %2 MB, weit mehr, als ein Bild von %3 x %4 Pixeln nutzen kann (16 Byte je Pixel und %5 MiB darüber hinaus, Einstellung %6).</translation>
    </message>
    <message>
        <source>Scripts paused: the form&apos;s scripts took more than %1 ms for one step; the rest run again with the next change.</source>
        <translation>Skripte pausiert: Die Skripte des Formulars haben für einen Schritt länger als %1 ms gebraucht; die übrigen laufen mit der nächsten Änderung wieder.</translation>
    </message>
    <message>
        <source>Scripts paused: the form&apos;s scripts took more than %1 ms for one step; not recalculated: %2. They run again with the next change.</source>
        <translation>Skripte pausiert: Die Skripte des Formulars haben für einen Schritt länger als %1 ms gebraucht; nicht neu berechnet: %2. Sie laufen mit der nächsten Änderung wieder.</translation>
    </message>
    <message>
        <source>Not taken: the form&apos;s scripts made a text of more than %1 KB for &apos;%2&apos;; it keeps what it held.</source>
        <translation>Nicht übernommen: Die Skripte des Formulars haben für &apos;%2&apos; einen Text von mehr als %1 KB erzeugt; es behält seinen bisherigen Wert.</translation>
    </message>
    <message>
        <source>Scripts stopped: the form&apos;s scripts hold more than %1 MB of memory and are not run any more.</source>
        <translation>Skripte angehalten: Die Skripte des Formulars belegen mehr als %1 MB Speicher und werden nicht mehr ausgeführt.</translation>
    </message>
    <message>
        <source>the calculation of &apos;%1&apos;</source>
        <translation>Berechnung von &apos;%1&apos;</translation>
    </message>
    <message>
        <source>the validation script of &apos;%1&apos;</source>
        <translation>Prüfskript von &apos;%1&apos;</translation>
    </message>
    <message>
        <source>the default script of &apos;%1&apos;</source>
        <translation>Vorgabeskript von &apos;%1&apos;</translation>
    </message>
    <message>
        <source>the script &apos;%1&apos;</source>
        <translation>Skript &apos;%1&apos;</translation>
    </message>
    <message>
        <source>a button&apos;s script</source>
        <translation>Skript einer Schaltfläche</translation>
    </message>
    <message>
        <source>the function &apos;%1&apos;</source>
        <translation>Funktion &apos;%1&apos;</translation>
    </message>
    <message>
        <source>the value of &apos;%1&apos;</source>
        <translation>Wert von &apos;%1&apos;</translation>
    </message>
    <message>
        <source>a promise job</source>
        <translation>Promise-Auftrag</translation>
    </message>
    <message>
        <source>the input rule &apos;%1&apos;</source>
        <translation>Eingaberegel &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Pattern error in %1: %2</source>
        <translation>Fehler im Muster (%1): %2</translation>
    </message>
    <message>
        <source>Match stopped in %1: %2</source>
        <translation>Abgleich abgebrochen (%1): %2</translation>
    </message>
    <message>
        <source>Script stopped: %1 used more than %2 MB of memory and is not run again.</source>
        <translation>Skript angehalten (%1): Es hat mehr als %2 MB Speicher belegt und wird nicht mehr ausgeführt.</translation>
    </message>
    <message>
        <source>Script stopped: %1 ran longer than %2 ms and is not run again.</source>
        <translation>Skript angehalten (%1): Es lief länger als %2 ms und wird nicht mehr ausgeführt.</translation>
    </message>
    <message>
        <source>Script ended: the script engine failed; the form&apos;s scripts start again with the next change.</source>
        <translation>Skript beendet: Die Skript-Engine ist ausgefallen; die Skripte des Formulars starten mit der nächsten Änderung neu.</translation>
    </message>
    <message>
        <source>Script ended: the script engine failed during %1; the form&apos;s scripts start again with the next change.</source>
        <translation>Skript beendet (%1): Die Skript-Engine ist ausgefallen; die Skripte des Formulars starten mit der nächsten Änderung neu.</translation>
    </message>
    <message>
        <source>Scripts started again: the script engine had ended since the last change (ended from outside the form).</source>
        <translation>Skripte neu gestartet: Die Skript-Engine war seit der letzten Änderung beendet (von außerhalb des Formulars).</translation>
    </message>
    <message>
        <source>Script stopped: %1 ran longer than %2 ms and is not run again until the form is opened again; what it sets up is missing to the form&apos;s other scripts.</source>
        <translation>Skript angehalten (%1): Es lief länger als %2 ms und wird erst wieder ausgeführt, wenn das Formular erneut geöffnet wird; was es einrichtet, fehlt den anderen Skripten des Formulars.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again with the next change, before the form&apos;s other scripts.</source>
        <translation>Skript beendet (%1): Es lief länger als %2 ms; es läuft mit der nächsten Änderung wieder, vor den anderen Skripten des Formulars.</translation>
    </message>
    <message>
        <source>The form&apos;s values are kept; what its scripts kept for themselves (variables, functions) starts again as the form&apos;s init scripts set it up.</source>
        <translation>Die Werte des Formulars bleiben erhalten; was seine Skripte sich selbst gemerkt haben (Variablen, Funktionen), beginnt wieder so, wie die Init-Skripte des Formulars es einrichten.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again with the next change.</source>
        <translation>Skript beendet (%1): Es lief länger als %2 ms; es läuft mit der nächsten Änderung wieder.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again only when the form is opened again.</source>
        <translation>Skript beendet (%1): Es lief länger als %2 ms; es läuft erst wieder, wenn das Formular wieder geöffnet wird.</translation>
    </message>
    <message>
        <source>Unhandled promise rejection in %1, line %2: %3</source>
        <translation>Nicht behandelte Promise-Ablehnung (%1), Zeile %2: %3</translation>
    </message>
    <message>
        <source>Script error in %1, line %2: %3</source>
        <translation>Skriptfehler (%1), Zeile %2: %3</translation>
    </message>
    <message>
        <source>Unhandled promise rejection in %1: %2</source>
        <translation>Nicht behandelte Promise-Ablehnung (%1): %2</translation>
    </message>
    <message>
        <source>Script error in %1: %2</source>
        <translation>Skriptfehler (%1): %2</translation>
    </message>
    <message>
        <source>uncaught exception</source>
        <translation>nicht abgefangene Ausnahme</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: its members &apos;%2&apos; and &apos;%3&apos; have the same name apart from upper and lower case, so it cannot be told which of them is meant.</source>
        <translation>Das Paket &apos;%1&apos; wird nicht geöffnet: Seine Bestandteile &apos;%2&apos; und &apos;%3&apos; heißen bis auf Groß- und Kleinschreibung gleich, daher lässt sich nicht sagen, welcher gemeint ist.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not saved: its members &apos;%2&apos; and &apos;%3&apos; would have the same name apart from upper and lower case, and the package could not be opened again.</source>
        <translation>Das Paket &apos;%1&apos; wird nicht gespeichert: Seine Bestandteile &apos;%2&apos; und &apos;%3&apos; hießen bis auf Groß- und Kleinschreibung gleich, und das Paket ließe sich nicht wieder öffnen.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not written: a package holds at most %2 members, and &apos;%3&apos; is the first one beyond them.</source>
        <translation>Das Paket &apos;%1&apos; wird nicht geschrieben: Ein Paket fasst höchstens %2 Bestandteile, und &apos;%3&apos; ist der erste darüber hinaus.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not written: a package cannot pass 4 GiB, and its members pass that with &apos;%2&apos;.</source>
        <translation>Das Paket &apos;%1&apos; wird nicht geschrieben: Ein Paket kann nicht größer als 4 GiB werden, und seine Bestandteile überschreiten das mit &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>The member &apos;%1&apos; could not be written into the package &apos;%2&apos;: %3</source>
        <translation>Der Bestandteil &apos;%1&apos; konnte nicht in das Paket &apos;%2&apos; geschrieben werden: %3</translation>
    </message>
    <message>
        <source>%1 (offset %2)</source>
        <translation>%1 (Position %2)</translation>
    </message>
    <message>
        <source>the pattern took more steps than an input rule may take</source>
        <translation>das Muster brauchte mehr Schritte, als eine Eingaberegel brauchen darf</translation>
    </message>
    <message>
        <source>%1, line %2: the form has no parameter &apos;%3&apos;; it is ignored. The form&apos;s parameter is &apos;%4&apos;.</source>
        <translation>%1, Zeile %2: Das Formular hat keinen Parameter &apos;%3&apos;; er wird übergangen. Der Parameter des Formulars heißt &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the package description has no option &apos;%3&apos;; it is ignored. Its option is &apos;%4&apos;.</source>
        <translation>%1, Zeile %2: Die Paketbeschreibung hat keine Option &apos;%3&apos;; sie wird übergangen. Ihre Option heißt &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the default locale &apos;%3&apos; is not understood; it is one of en_EN, de_DE, nl_NL and fr_FR. The layouts are shown in the first language they have.</source>
        <translation>%1, Zeile %2: Das Standardgebietsschema &apos;%3&apos; wird nicht verstanden; es ist eines von en_EN, de_DE, nl_NL und fr_FR. Die Layouts werden in der ersten Sprache gezeigt, die sie haben.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%3&apos; is &apos;%4&apos;, which the program reads as %5; write true or false.</source>
        <translation>%1, Zeile %2: &apos;%3&apos; ist &apos;%4&apos;, was das Programm als %5 liest; schreiben Sie true oder false.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; holds &lt;%5&gt;, which the form does not read; it is ignored.</source>
        <translation>%1, Zeile %2: Das &lt;%3&gt; des Steuerelements &apos;%4&apos; enthält &lt;%5&gt;, das das Formular nicht liest; es wird übergangen.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; holds &lt;%5&gt;, which the form does not read; it is ignored. Write &lt;%6&gt;.</source>
        <translation>%1, Zeile %2: Das &lt;%3&gt; des Steuerelements &apos;%4&apos; enthält &lt;%5&gt;, das das Formular nicht liest; es wird übergangen. Schreiben Sie &lt;%6&gt;.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; has the attribute %5, which the form does not read; it is ignored.</source>
        <translation>%1, Zeile %2: Das &lt;%3&gt; des Steuerelements &apos;%4&apos; hat das Attribut %5, das das Formular nicht liest; es wird übergangen.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; has the attribute %5, which the form does not read; it is ignored. Write %6.</source>
        <translation>%1, Zeile %2: Das &lt;%3&gt; des Steuerelements &apos;%4&apos; hat das Attribut %5, das das Formular nicht liest; es wird übergangen. Schreiben Sie %6.</translation>
    </message>
    <message>
        <source>%1, line %2: the help text of the control &apos;%3&apos; is written %4, which this form does not read: the control shows no help text, and a refused save does not name the field by it. This form writes %5.</source>
        <translation>%1, Zeile %2: Der Hilfetext des Steuerelements &apos;%3&apos; ist als %4 geschrieben, was dieses Formular nicht liest: Das Steuerelement zeigt keinen Hilfetext, und ein abgelehntes Speichern nennt das Feld nicht danach. Dieses Formular schreibt %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the placeholder %3 in &apos;%4&apos; names no control of the form; the mail leaves it out, with one blank after it.</source>
        <translation>%1, Zeile %2: Der Platzhalter %3 in &apos;%4&apos; nennt kein Steuerelement des Formulars; die E-Mail lässt ihn weg, mit einem Leerzeichen dahinter.</translation>
    </message>
    <message>
        <source>%1, line %2: %3 is not drawn when the language is %4, chosen by %5.</source>
        <translation>%1, Zeile %2: %3 wird nicht gezeichnet, wenn die Sprache %4 ist, gewählt durch %5.</translation>
    </message>
    <message>
        <source>Parts of the form %1 do not work as its author wrote them; the log and pxtp verify name them.</source>
        <translation>Teile des Formulars %1 wirken nicht, wie sein Autor sie geschrieben hat; das Protokoll und pxtp verify nennen sie.</translation>
    </message>
    <message>
        <source>%1, line %2: the segment&apos;s &lt;%3&gt; condition compares data, which a segment does not evaluate: it counts as met whatever the data. Give it to the page or to each of the segment&apos;s controls instead.</source>
        <translation>%1, Zeile %2: Die Bedingung &lt;%3&gt; des Segments vergleicht Daten, die ein Segment nicht auswertet: Sie gilt unabhängig von den Daten als erfüllt. Geben Sie sie stattdessen der Seite oder jedem Steuerelement des Segments.</translation>
    </message>
    <message>
        <source>%1, line %2: the block&apos;s &lt;%3&gt; condition compares data, which a block does not evaluate: it counts as met whatever the data. Give it to the page or to each of the block&apos;s controls instead.</source>
        <translation>%1, Zeile %2: Die Bedingung &lt;%3&gt; des Blocks vergleicht Daten, die ein Block nicht auswertet: Sie gilt unabhängig von den Daten als erfüllt. Geben Sie sie stattdessen der Seite oder jedem Steuerelement des Blocks.</translation>
    </message>
    <message>
        <source>%1, line %2: the select list &apos;%3&apos; is not read in this form, which reads &apos;%4&apos;; the field stays a plain text field.</source>
        <translation>%1, Zeile %2: Die Auswahlliste &apos;%3&apos; wird in diesem Formular nicht gelesen, das &apos;%4&apos; liest; das Feld bleibt ein einfaches Textfeld.</translation>
    </message>
    <message>
        <source>%1, line %2: the package permits printing, but the form names no print event or print layout (%3), so Print is not offered.</source>
        <translation>%1, Zeile %2: Das Paket erlaubt das Drucken, aber das Formular nennt kein Druckereignis und kein Drucklayout (%3), daher wird Drucken nicht angeboten.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition kind &apos;%3&apos; is not read in this form, which writes &apos;%4&apos;: the condition counts as met (not met when inverted) whatever the data.</source>
        <translation>%1, Zeile %2: Die Bedingungsart &apos;%3&apos; wird in diesem Formular nicht gelesen, das &apos;%4&apos; schreibt: Die Bedingung gilt unabhängig von den Daten als erfüllt (umgekehrt als nicht erfüllt).</translation>
    </message>
    <message>
        <source>%1, line %2: the condition&apos;s operation &apos;%3&apos; is not one this form knows (%4); it is read as &apos;%5&apos;.</source>
        <translation>%1, Zeile %2: Die Operation &apos;%3&apos; der Bedingung kennt dieses Formular nicht (%4); sie wird als &apos;%5&apos; gelesen.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition&apos;s &lt;%3&gt; is not read in this form, which writes &lt;%4&gt;.</source>
        <translation>%1, Zeile %2: &lt;%3&gt; der Bedingung wird in diesem Formular nicht gelesen, das &lt;%4&gt; schreibt.</translation>
    </message>
    <message>
        <source>%1, line %2: the check is written %3, which this form does not read, so the field is not checked; this form writes %4.</source>
        <translation>%1, Zeile %2: Die Prüfung ist als %3 geschrieben, was dieses Formular nicht liest; das Feld wird also nicht geprüft. Dieses Formular schreibt %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; is a &apos;%4&apos;, a kind this form does not show (lines, boxes, ovals, polygons and barcodes stand only in 3.x forms); it is left out.</source>
        <translation>%1, Zeile %2: Das Steuerelement &apos;%3&apos; ist ein &apos;%4&apos;, eine Art, die dieses Formular nicht zeigt (Linien, Rechtecke, Ellipsen, Polygone und Barcodes gibt es nur in 3.x-Formularen); es wird weggelassen.</translation>
    </message>
    <message>
        <source>%1, line %2: the script names $%3, but the form&apos;s primary dataset has no element &apos;%3&apos;.</source>
        <translation>%1, Zeile %2: Das Skript nennt $%3, aber der primäre Datensatz des Formulars hat kein Element &apos;%3&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the format kind &apos;%3&apos; is not read in this form, which writes &apos;%4&apos;: the field is shown and typed without a format.</source>
        <translation>%1, Zeile %2: Die Formatart &apos;%3&apos; wird in diesem Formular nicht gelesen, das &apos;%4&apos; schreibt: Das Feld wird ohne Format angezeigt und eingegeben.</translation>
    </message>
    <message>
        <source>%1, line %2: the select list&apos;s id control &apos;%3&apos; is no control of its page: choosing an item puts its text into the field and its id nowhere.</source>
        <translation>%1, Zeile %2: Das ID-Steuerelement &apos;%3&apos; der Auswahlliste ist kein Steuerelement ihrer Seite: Die Wahl eines Eintrags setzt seinen Text in das Feld und seine ID nirgendwohin.</translation>
    </message>
    <message>
        <source>%1, line %2: the key names the element &apos;%3&apos;, which the dataset &apos;%4&apos; does not have: a record&apos;s key takes nothing from it.</source>
        <translation>%1, Zeile %2: Der Schlüssel nennt das Element &apos;%3&apos;, das der Datensatz &apos;%4&apos; nicht hat: Der Schlüssel eines Datensatzes erhält nichts davon.</translation>
    </message>
    <message>
        <source>%1, line %2: the calculation of &apos;%3&apos; gives no value on some paths (it neither returns one nor sets this.value there); a calculation that gives no value keeps its last one.</source>
        <translation>%1, Zeile %2: Die Berechnung von &apos;%3&apos; ergibt auf manchen Wegen keinen Wert (sie gibt dort keinen zurück und setzt this.value nicht); eine Berechnung, die keinen Wert ergibt, behält ihren letzten.</translation>
    </message>
    <message>
        <source>%1, line %2: the check box &apos;%3&apos; has no checkValue of its own, but the element &apos;%4&apos; is bound to %5 check boxes of its page: a click ticks each box without a value and stores true. A radio group gives each box the same checkGroup and a checkValue of its own.</source>
        <translation>%1, Zeile %2: Das Kontrollkästchen &apos;%3&apos; hat keinen eigenen checkValue, aber an das Element &apos;%4&apos; sind %5 Kontrollkästchen seiner Seite gebunden: Ein Klick hakt jedes Kästchen ohne Wert an und speichert true. Eine Optionsgruppe gibt jedem Kästchen denselben checkGroup und einen eigenen checkValue.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the code &apos;%4&apos;, which the program does not know: it draws a Code 128 instead. The codes are %5.</source>
        <translation>%1, Zeile %2: Der Barcode &apos;%3&apos; nennt den Code &apos;%4&apos;, den das Programm nicht kennt: Es zeichnet stattdessen einen Code 128. Die Codes sind %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the code &apos;%4&apos;, which the program does not know: it draws a Code 128 instead. Write &apos;%5&apos;.</source>
        <translation>%1, Zeile %2: Der Barcode &apos;%3&apos; nennt den Code &apos;%4&apos;, den das Programm nicht kennt: Es zeichnet stattdessen einen Code 128. Schreiben Sie &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos; in barcodeCode, which the program does not know: it draws a PDF417 instead. The authoring guide lists the symbologies.</source>
        <translation>%1, Zeile %2: Der Barcode &apos;%3&apos; nennt in barcodeCode die Symbologie &apos;%4&apos;, die das Programm nicht kennt: Es zeichnet stattdessen einen PDF417. Die Anleitung für Formularautoren führt die Symbologien auf.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos; in barcodeCode, which the program does not know: it draws a PDF417 instead. Write &apos;%5&apos;.</source>
        <translation>%1, Zeile %2: Der Barcode &apos;%3&apos; nennt in barcodeCode die Symbologie &apos;%4&apos;, die das Programm nicht kennt: Es zeichnet stattdessen einen PDF417. Schreiben Sie &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos;, which the program does not draw: it shows nothing there.</source>
        <translation>%1, Zeile %2: Der Barcode &apos;%3&apos; nennt die Symbologie &apos;%4&apos;, die das Programm nicht zeichnet: Dort erscheint nichts.</translation>
    </message>
    <message>
        <source>%1, line %2: the Barcode control &apos;%3&apos; does not read the parameter &apos;%4&apos;: its symbology is its attribute code, and its data the element it is bound to.</source>
        <translation>%1, Zeile %2: Das Barcode-Steuerelement &apos;%3&apos; liest den Parameter &apos;%4&apos; nicht: Seine Symbologie ist sein Attribut code, seine Daten das Element, an das es gebunden ist.</translation>
    </message>
    <message>
        <source>%1 (mandatory field)
</source>
        <translation>%1 (Pflichtfeld)
</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Dutch</source>
        <translation>Niederländisch</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
</context>
<context>
    <name>pxtp</name>
    <message>
        <source>reading the package takes longer than the program allows for opening it (setting %1)</source>
        <translation>das Paket zu lesen dauert länger, als das Programm für das Öffnen zulässt (Einstellung %1)</translation>
    </message>
    <message>
        <source>the package has no form.pxt</source>
        <translation>das Paket hat kein form.pxt</translation>
    </message>
    <message>
        <source>the form loads: %1, %2</source>
        <translation>das Formular wird geladen: %1, %2</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>geprüft</translation>
    </message>
    <message>
        <source>%n failure</source>
        <translation>%n Fehler</translation>
    </message>
    <message>
        <source>%n failures</source>
        <translation>%n Fehler</translation>
    </message>
    <message>
        <source>%n page</source>
        <translation>%n Seite</translation>
    </message>
    <message>
        <source>%n pages</source>
        <translation>%n Seiten</translation>
    </message>
    <message>
        <source>%n instance</source>
        <translation>%n Datensatz</translation>
    </message>
    <message>
        <source>%n instances</source>
        <translation>%n Datensätze</translation>
    </message>
    <message>
        <source>%n warning</source>
        <translation>%n Warnung</translation>
    </message>
    <message>
        <source>%n warnings</source>
        <translation>%n Warnungen</translation>
    </message>
</context>
<context>
    <name>CPageCombo</name>
    <message>
        <source>Page</source>
        <translation>Seite</translation>
    </message>
</context>
<context>
    <name>CZoomCombo</name>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
</context>
<context>
    <name>QMdiSubWindow</name>
    <message>
        <source>%1 - [%2]</source>
        <translation>%1 - [%2]</translation>
    </message>
</context>
</TS>
