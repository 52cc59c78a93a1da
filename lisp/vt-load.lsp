;;; vt-load: the rows of a file that VORTELAN has converted, as a list of
;;; lists, each row's items read as AutoLISP reads them (numbers as numbers).
;;;
;;;   (load "vt-load.lsp")
;;;   (setq pts (vt-load "C:/DATA/POINTS.TXT"))
;;;   ;; ((1.0 2.0 3.0) (4.0 5.0 6.0) (7.0 8.0 9.0) (10.5 -2.25 0.0))
;;;
;;; Gives nil when the file cannot be opened, holds no rows, or is not a
;;; converted file: its first line does not begin with '((, a row is one
;;; the reader cannot take (an unbalanced " or (, a ; that comments out the
;;; rest), or the closing line " )" never comes. The file holds one row a
;;; line: the first begins with '((, every later one with two blanks and (,
;;; and the closing line is " )". Each row is read on its own, so a large
;;; file loads in one pass, and nothing read is evaluated: a file is only
;;; ever data.
(defun vt-load (name / f line row rows closed)
  (if (setq f (open name "r"))
    (progn
      (if (and (setq line (read-line f)) (= (substr line 1 3) "'(("))
        (progn
          (setq line (substr line 3))   ; the first row, less the quote and the outer (
          ;; A line end left by the host (CR) is blank to READ and does not
          ;; hide the closing line either.
          (while line
            (if (= (substr line 1 2) " )")
              (setq closed T line nil)
              (progn
                (setq row (vl-catch-all-apply 'read (list line)))
                (if (or (vl-catch-all-error-p row) (not (listp row)))
                  (setq rows nil line nil)           ; not a row: no converted file
                  (setq rows (cons row rows) line (read-line f))))))))
      (close f)
      (if closed (reverse rows)))))
